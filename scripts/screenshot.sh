#!/usr/bin/env bash
# Takes the pictures of the main window for the documentation: docs/main-window.png,
# docs/tuning.png (a measurement and REW's filters from docs/examples loaded into the Mid
# channel) and docs/summed-response.png (connected to the built-in emulated unit, the Mid
# channel shown with "Sum of outputs" on) and docs/units-window.png (the Units window on a bus
# of lively emulated units, one of them hot, one limiting and one absent) and
# docs/copy-dialog.png (Copy to units after a copy of two sections to four units, one absent).
# Uses the default build (built first if missing); TQ_BIN=path picks another executable for the
# first picture.
#   scripts/screenshot.sh [MAIN-WINDOW.png [TUNING.png [SUMMED-RESPONSE.png [UNITS-WINDOW.png
#                         [COPY-DIALOG.png]]]]]
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${TQ_BIN:-build/default/src/app/tq710prm}
picture=build/default/docs/pictures/tuning_picture
summed_picture=build/default/docs/pictures/summed_picture
units_picture=build/default/docs/pictures/units_picture
copy_picture=build/default/docs/pictures/copy_picture
if [ ! -x "$bin" ] || [ ! -x "$picture" ] || [ ! -x "$summed_picture" ] ||
    [ ! -x "$units_picture" ] || [ ! -x "$copy_picture" ]; then
    source scripts/setup.sh
    tq_setup
    cmake --preset default
    cmake --build --preset default -j "$(tq_build_jobs default)" --target tq710prm tuning_picture \
        summed_picture units_picture copy_picture
fi

out=${1:-docs/main-window.png}
tuning=${2:-docs/tuning.png}
summed=${3:-docs/summed-response.png}
units=${4:-docs/units-window.png}
copy=${5:-docs/copy-dialog.png}
mkdir -p "$(dirname "$out")" "$(dirname "$tuning")" "$(dirname "$summed")" "$(dirname "$units")" \
    "$(dirname "$copy")"
# The program grabs its own window once start-up has settled, saves it and exits.
shot="$(realpath -m "$out")"
run() {
    if command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    else
        QT_QPA_PLATFORM=offscreen "$@"
    fi
}
run "$bin" --demo --screenshot "$shot"
echo "saved $out"
run "$picture" docs/examples/rew-measurement.txt docs/examples/rew-filters.txt "$tuning"
echo "saved $tuning"
run "$summed_picture" "$summed"
echo "saved $summed"
run "$units_picture" "$units"
echo "saved $units"
run "$copy_picture" "$copy"
echo "saved $copy"
