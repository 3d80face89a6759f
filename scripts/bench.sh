#!/usr/bin/env bash
# Runs every benchmark program of the build, then repeats the lines that compare a figure with its
# target ("check:") together at the end.
set -euo pipefail
build=${1:-build}
found=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for b in $(find "$build/bench" -type f -executable -name 'bench_*' 2>/dev/null | sort); do
    found=1
    echo "== $b"
    "$b" | tee -a "$log"
done
[ "$found" = 1 ] || { echo "No benchmarks built."; exit 0; }
echo
echo "== Figures against their targets (CPU time unless marked wall; ratios from the same run)"
grep '^check:' "$log" | sed 's/^check: //' || true
