#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine: tools/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# The program's exit code is this script's.
#
# Wine runs in a scratch prefix of its own inside the Windows build folder
# (KORVALDA_WINEPREFIX, default $KORVALDA_WINDOWS_BUILD_DIR/wineprefix, i.e.
# build-windows/wineprefix), never in the user's ~/.wine. The prefix is booted
# once (wineboot -i, then waiting for the Wine server to finish all its work);
# a prefix whose boot did not finish is made again. Several runs at once (ctest
# --parallel) share the prefix: a lock lets one of them boot it.
#
# 64-bit Wine only (Debian's wine64): the `wine` wrapper wants 32-bit Wine.
# The Mono and Gecko installers are switched off (no prompt, no download).
# Programs run without a display unless KORVALDA_WINE_DISPLAY=1 (for the
# editor host, under xvfb-run).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "$#" -lt 1 ]; then
    echo "usage: $0 PROGRAM.exe [ARGUMENTS...]" >&2
    exit 2
fi

wine_bin="${KORVALDA_WINE64:-/usr/lib/wine/wine64}"
wineserver_bin="${KORVALDA_WINESERVER:-/usr/lib/wine/wineserver}"
for tool in "$wine_bin" "$wineserver_bin"; do
    [ -x "$tool" ] || { echo "wine-run.sh: $tool not found (Debian package wine64)" >&2; exit 2; }
done

build="${KORVALDA_WINDOWS_BUILD_DIR:-$root/build-windows}"
export WINEPREFIX="${KORVALDA_WINEPREFIX:-$build/wineprefix}"
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"
# Console programs need no display, and a display left in the environment
# would only make the boot slower: it is kept only for programs that open
# windows (KORVALDA_WINE_DISPLAY=1, with DISPLAY set, e.g. by xvfb-run).
unset WAYLAND_DISPLAY
booting_display="${DISPLAY:-}"
unset DISPLAY

booted="$WINEPREFIX/.korvalda-booted"
if [ ! -f "$booted" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$booted" ]; then
        rm -rf "$WINEPREFIX"
        # wineboot returns before the prefix is complete: the server keeps
        # writing the registry and finishing setup processes. Waiting for the
        # server to exit (-w) is what makes the first program run reliable.
        "$wine_bin" wineboot -i >"$WINEPREFIX.boot.log" 2>&1 || {
            cat "$WINEPREFIX.boot.log" >&2
            echo "wine-run.sh: wineboot -i failed" >&2
            exit 1
        }
        "$wineserver_bin" -w
        if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
            cat "$WINEPREFIX.boot.log" >&2
            echo "wine-run.sh: the Wine prefix $WINEPREFIX is incomplete after wineboot" >&2
            exit 1
        fi
        date -u +%FT%TZ >"$booted"
    fi
    flock -u 9
    exec 9>&-
fi

program="$1"
shift
if [ "${KORVALDA_WINE_DISPLAY:-0}" = 1 ] && [ -n "$booting_display" ]; then
    export DISPLAY="$booting_display"
fi
status=0
"$wine_bin" "$program" "$@" || status=$?
exit "$status"
