#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, quietly: wine-run.sh PREFIX PROGRAM [ARGS...]
# PREFIX is the Wine prefix, made on first use. The build's test command (ctest) runs every test
# program through this script.
set -e
prefix=$1
shift
mkdir -p "$prefix"
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine to offer, no menu entries or file associations to make.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
exec "$wine" "$@"
