#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.  ./test.sh --asan uses the sanitizer
# build, ./test.sh --release the packaged one.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

# What building and running need, what the tests add, and for the packaged build what the
# package and its checks add (the sets of scripts/setup.sh).
preset=default
sets=(run test)
for arg in "$@"; do
    case "$arg" in
        --asan) preset=asan ;;
        --release) preset=release; sets=(run test package) ;;
        *) echo "usage: $0 [--asan | --release]" >&2; exit 2 ;;
    esac
done
tq_setup "${sets[@]}"

# As many compiler jobs as there are cores, but no more than the memory holds, and as many
# tests at once as there are cores; TQ_BUILD_JOBS and TQ_TEST_JOBS, when set, are taken as
# they are (a machine shared with others): TQ_BUILD_JOBS=4 TQ_TEST_JOBS=4 ./test.sh
build_jobs=$(tq_build_jobs "$preset")
test_jobs=${TQ_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
export QT_QPA_PLATFORM=offscreen
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$build_jobs"
ctest --preset "$preset" -j "$test_jobs"
