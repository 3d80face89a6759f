#!/usr/bin/env bash
# Runs the program on the demo game folder: makes the folder when it is missing, puts the program into it and starts it there.
set -euo pipefail
build=${1:-build}
demo=${TOLVARIN_DEMO_DIR:-$build/demo-game}
if [ ! -f "$demo/zarvane.exe" ]; then
    "$build/bin/tolvarin-demo" "$demo"
fi
cp -f "$build/bin/tolvarin" "$demo/tolvarin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found (DISPLAY is not set). Start it from a desktop session, or under"
    echo "a virtual X server: xvfb-run -a $demo/tolvarin (run from inside $demo)."
    exit 1
fi
cd "$demo"
exec ./tolvarin
