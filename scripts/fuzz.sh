#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS on a scratch copy of its seed corpus,
# so that fuzz/corpus stays as committed. Fails when a target crashes, breaks an invariant,
# leaks, hangs on one input or runs out of memory; its log and the input that did it are kept.
#   scripts/fuzz.sh [SECONDS]    60 seconds a target by default
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
# The build's own packages and clang with its fuzzing runtime; no test tools.
tq_setup run fuzz

seconds=${1:-60}
case "$seconds" in
    '' | *[!0-9]* | 0) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

cmake --preset fuzz
cmake --build --preset fuzz -j "$(tq_build_jobs fuzz)"

bin=build/fuzz/fuzz
mapfile -t targets < "$bin/targets.txt"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tq-fuzz.XXXXXX")
failed=()
for target in "${targets[@]}"; do
    [ -n "$target" ] || continue
    dir="$scratch/$target"
    mkdir -p "$dir/found" "$dir/corpus"
    if [ -d "fuzz/corpus/$target" ]; then
        cp -r "fuzz/corpus/$target/." "$dir/corpus/"
    fi
    # One input taking 10 s is a hang: every target reads an input in well under a millisecond.
    if "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/found/" "$dir/corpus" \
        < /dev/null > "$dir/log" 2>&1 && [ -z "$(ls -A "$dir/found")" ]; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
        echo "fuzz_$target: ${runs:-?} runs in ${seconds} s, nothing found"
    else
        failed+=("$target")
        tail -n 40 "$dir/log" >&2
        echo "fuzz_$target FAILED: log and inputs in $dir" >&2
    fi
done

if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzz targets that found something: ${failed[*]}" >&2
    exit 1
fi
rm -rf "$scratch"
