#!/usr/bin/env bash
# Runs the cross build's tests with one Wine server for the whole run:
#   wine-ctest.sh PREFIX BUILD [CTEST ARGS...]
# Wine's server ends a few seconds after its last program. A test program that starts just as it
# ends cannot connect ("recvmsg: Connection reset by peer") and fails, which parallel runs, with
# their many short programs, met now and then. A persistent server stays until this script ends it.
set -u
prefix=$1
build=$2
shift 2
export WINEPREFIX=$prefix
server=$(command -v wineserver || true)
[ -n "$server" ] || server=/usr/lib/wine/wineserver
# A server of the prefix that is still there would refuse the persistent one: one that lingers after
# the last program (wineboot a moment ago), or the persistent one of a run that was interrupted,
# which would never end by itself. End it and wait until it is gone.
"$server" -k 2>/dev/null || true
"$server" -w
"$server" -p || true
trap '"$server" -k 2>/dev/null || true' EXIT
# The window tests that need Qt's windows platform (scripts/wine-run.sh gives them the display):
# an X server of their own, without which that platform spins and never ends. Started only when
# the build has the window program and Xvfb is there.
if [ -f "$build/bin/tolvarin.exe" ] && command -v Xvfb >/dev/null; then
    displays=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displays" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do
        [ -s "$displays" ] && break
        sleep 0.1
    done
    if [ -s "$displays" ]; then
        export TOLVARIN_WINE_DISPLAY=":$(head -1 "$displays")"
    fi
    rm -f "$displays"
    trap '"$server" -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
fi
# Wine's own background programs start with the first program and stay with a persistent server:
# started here, away from ctest, they do not hold the output pipe of a test program open.
bash "$(dirname "$0")/wine-run.sh" "$prefix" wineboot.exe > /dev/null 2>&1 < /dev/null || true
status=0
(cd "$build" && ctest "$@") || status=$?
exit $status
