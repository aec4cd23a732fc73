#!/bin/sh
# Runs a Windows program under Wine for CTest and CI. The Wine prefix is
# WINEPREFIX when set, else DROMLISH_WINEPREFIX, else build/wine-prefix in
# this source tree (beside the presets' build trees, shared by them; the
# tests write nothing outside the tree), set up once, quietly, on first
# use (under a lock, so that tests started side by side wait for it).
set -e
: "${WINEPREFIX:=${DROMLISH_WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wine-prefix}}"
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko install prompts: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.dromlish-ready" ]; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.dromlish-ready" ]; then
            wineboot -i >/dev/null 2>&1 || true
            wineserver -w || true
            touch "$WINEPREFIX/.dromlish-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
# Under heavy load (eight tests at once on two cores) this Wine now and
# then dies of a segmentation fault of its own as a test program exits,
# after the program has reported: about one run in a thousand. A test
# program (given a --gtest_ option: it reads no input and works in its own
# temporary directories) that Wine so kills is run once more, its first
# output dropped, so that the listing of tests is never doubled. Anything
# else, and a second such death, ends as it ended.
case " $* " in
*" --gtest_"*)
    out=$(mktemp) err=$(mktemp)
    status=0
    wine "$@" >"$out" 2>"$err" || status=$?
    if [ "$status" -eq 139 ]; then
        rm -f "$out" "$err"
        echo "wine-run.sh: Wine died of a segmentation fault (status 139); running the test program again" >&2
        exec wine "$@"
    fi
    cat "$out"
    cat "$err" >&2
    rm -f "$out" "$err"
    exit "$status"
    ;;
esac
exec wine "$@"
