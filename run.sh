#!/usr/bin/env bash
# Installs what is missing, builds with the default preset and starts the program.
# The emulated device of --demo is always there; further arguments are passed on:
# ./run.sh --port /dev/pts/3 --trace frames.log
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
tq_setup

jobs=$(tq_build_jobs default)
cmake --preset default
cmake --build --preset default -j "$jobs" --target tq710prm
# A newcomer sees a working device: the built-in emulator is listed as "DEMO" and selected.
exec build/default/src/app/tq710prm --demo "$@"
