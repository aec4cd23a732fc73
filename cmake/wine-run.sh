#!/bin/sh
# Runs a Windows program under Wine for CTest and CI. The Wine prefix is
# WINEPREFIX when set, else DROMLISH_WINEPREFIX, else ~/.wine-dromlish:
# outside the source and build trees, shared by every build on the
# machine, and set up once, quietly, on first use (under a lock, so that
# tests started side by side wait for it).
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
