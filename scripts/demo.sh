#!/usr/bin/env bash
# Runs the program on the demo game folder built into the tree.
set -euo pipefail
build=${1:-build}
if [ ! -x "$build/app/tolvarin" ]; then
    echo "The window program is not built yet; so far only the libraries and their tests exist."
    exit 0
fi
exec bash scripts/run-demo.sh "$build"
