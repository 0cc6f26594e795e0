#!/usr/bin/env bash
# Installs what is missing, builds with the default preset and starts the program.
# Arguments are passed on to it: ./run.sh --port /dev/pts/3
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
tq_setup

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default
cmake --build --preset default -j "$jobs" --target tq710prm
exec build/default/src/app/tq710prm "$@"
