#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) and runs each for SECONDS.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]      (default: 600 seconds, every target)
# Each target starts from its seeds and kept finds (fuzz/seeds/T, fuzz/finds/T) and grows a working
# corpus in $FUZZ_BUILD/corpus/T, kept between runs. A crash, leak, timeout, memory blow-up or broken
# invariant stops that target and leaves the input in $FUZZ_BUILD/finds/T/; the script then goes
# on with the next target and fails at the end. FUZZ_NICE (default 0) lowers the fuzzers' priority;
# FUZZ_TIMEOUT (default 25) is the seconds one input may take before it counts as a hang (give a
# starved, niced campaign more); FUZZ_RUNS ends each target after that many runs, if it comes first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
all=(pack_read param_text quest_info quest_load quest_parts game_image picture game_search archive)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

bash scripts/deps.sh fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DTOLVARIN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
else
    # Generated again first, so that a target added since the last run is known to the build.
    cmake "$build" >/dev/null
fi
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TOLVARIN_CODEPAGE=CP1251 QT_QPA_PLATFORM=offscreen
failed=()
summary=()
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    finds="$build/finds/$t"
    log="$build/fuzz-$t.log"
    mkdir -p "$corpus" "$finds"
    dirs=("$corpus")
    for d in "fuzz/seeds/$t" "fuzz/finds/$t"; do
        [ -d "$d" ] && dirs+=("$d")
    done
    dict=()
    [ -f "fuzz/dict/$t.dict" ] && dict=("-dict=fuzz/dict/$t.dict")
    echo "== $t: ${seconds} s"
    status=0
    nice -n "${FUZZ_NICE:-0}" "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -runs="${FUZZ_RUNS:--1}" \
        -timeout="${FUZZ_TIMEOUT:-25}" -rss_limit_mb=3072 \
        -print_final_stats=1 -artifact_prefix="$finds/" "${dict[@]}" "${dirs[@]}" >"$log" 2>&1 || status=$?
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    summary+=("$t: ${execs:-?} runs; ${last:-no progress line}")
    if [ "$status" -ne 0 ]; then
        failed+=("$t")
        echo "   FOUND: see $log; the input is in $finds/"
        grep -E 'ERROR|invariant broken|SUMMARY' "$log" | head -n 5 | sed 's/^/   /'
    fi
done
echo "== summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "finds in: ${failed[*]} (keep each as a sample: see README, Fuzzing)"
    exit 1
fi
