#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.  ./test.sh --asan uses the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
tq_setup

preset=default
for arg in "$@"; do
    case "$arg" in
        --asan) preset=asan ;;
        *) echo "usage: $0 [--asan]" >&2; exit 2 ;;
    esac
done

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
