#!/usr/bin/env bash
# Installs what building and running need and is missing (the run set of scripts/setup.sh: no
# test tools), builds the program with the run preset (no tests, no benchmarks) and starts it.
# The emulated device of --demo is always there; further arguments are passed on:
# ./run.sh --port /dev/pts/3 --trace frames.log
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
tq_setup run

jobs=$(tq_build_jobs run)
cmake --preset run
cmake --build --preset run -j "$jobs" --target tq710prm
# A newcomer sees a working device: the built-in emulator is listed as "DEMO" and selected.
exec build/run/src/app/tq710prm --demo "$@"
