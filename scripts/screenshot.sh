#!/usr/bin/env bash
# Takes the picture of the main window for the documentation: docs/main-window.png.
# Uses the default build (built first if missing); TQ_BIN=path picks another executable.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${TQ_BIN:-build/default/src/app/tq710prm}
if [ ! -x "$bin" ]; then
    source scripts/setup.sh
    tq_setup
    cmake --preset default
    cmake --build --preset default -j "$(tq_build_jobs default)" --target tq710prm
fi

out=${1:-docs/main-window.png}
mkdir -p "$(dirname "$out")"
# The program grabs its own window once start-up has settled, saves it and exits.
shot="$(realpath -m "$out")"
if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$bin" --demo --screenshot "$shot"
else
    QT_QPA_PLATFORM=offscreen "$bin" --demo --screenshot "$shot"
fi
echo "saved $out"
