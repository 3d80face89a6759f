#!/usr/bin/env bash
# Draws the program's PNG icons from the SVG (run after changing it; needs rsvg-convert from
# librsvg2-bin). The PNGs are kept in the tree so that building needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" org.tolvarin.Tolvarin.svg -o "org.tolvarin.Tolvarin-$size.png"
done
