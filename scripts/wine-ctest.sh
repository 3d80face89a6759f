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
# Wine's own background programs start with the first program and stay with a persistent server:
# started here, away from ctest, they do not hold the output pipe of a test program open.
bash "$(dirname "$0")/wine-run.sh" "$prefix" wineboot.exe > /dev/null 2>&1 < /dev/null || true
status=0
(cd "$build" && ctest "$@") || status=$?
exit $status
