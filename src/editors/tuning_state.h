#pragma once

#include "app/dialogs.h"
#include "graph/response.h"

#include <optional>

class QAction;
class QMenu;

// A measurement shown on the graph. It was taken of one channel as it was set when the
// measurement was loaded: what the settings have changed since then is added to it for the
// prediction.
struct MeasurementOverlay {
    int channel = 0;
    graph::Curve levels{};      // the measurement in the graph's level unit; NaN: not measured
    graph::Curve totalAtLoad{}; // the channel's response when it was loaded
    graph::Curve predicted{};   // levels + (the response now - totalAtLoad), drawn each time
};

// Tuning from measurements: filter settings files of REW and Equalizer APO into and out of
// the channel shown, and a measurement drawn over its curve. Nothing is drawn or changed
// while unused.
struct TuningState {
    QMenu* Tuning1 = nullptr;
    QAction* ImportFilters1 = nullptr;
    QAction* ExportFilters1 = nullptr;
    QAction* LoadMeasurement1 = nullptr;
    QAction* ClearMeasurement1 = nullptr;

    FileDialogSetup dlgOpen_filters;
    FileDialogSetup dlgSave_filters;
    FileDialogSetup dlgOpen_measurement;

    std::optional<MeasurementOverlay> LoadedMeasurement;
};
