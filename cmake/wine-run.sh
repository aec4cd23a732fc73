#!/bin/sh
# Runs a Windows program under Wine for CTest, in a Wine prefix of the
# build's own (WINEPREFIX, default: wine-prefix in the current directory's
# build tree), set up once, quietly.
set -e
: "${WINEPREFIX:=${DROMLISH_WINEPREFIX:-$HOME/.wine-dromlish}}"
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
exec wine "$@"
