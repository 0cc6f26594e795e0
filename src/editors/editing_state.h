#pragma once

#include "model/param_map.h"

#include <QString>

class QWidget;

// The field the user last activated: a band or crossover field, a type list, a strip track
// bar or a point on the graph. Typing, the arrow keys and the wheel change the value it
// refers to.
struct ActiveFieldRecord {
    int ActiveBand = 0; // 0-9; 0 for the crossover fields
    QWidget* ActiveControl = nullptr;
    // In the window's group image: the value edited, and the first value of the block
    // holding it (a band's frequency; a crossover field's own frequency). Nothing until the
    // first activation; closing the wheel leaves both.
    model::ValueRef ActiveValue;
    model::ValueRef ActiveBlock;
    int ActiveBlockNo = -1; // the write unit of that block
    // Kind of the active field ("edt_eq_freq", "edt_hpf_freq", a track bar's name), or empty
    // when the wheel has nothing to change.
    QString ActiveFieldName;
};

// What a drag on the graph edits: taken at the press and kept until the release, whatever
// the focus or the active field does meanwhile.
struct DragCapture {
    int channel = 0;
    int band = 0;
    int blockNo = -1;
};

// Where an open pop-up writes: a value of the image (the limiter's threshold for the limiter
// box, whose other lists write beside it) and the block to queue. Nothing until the pop-up
// has been opened once.
struct PopupTargetRecord {
    model::ValueRef value;
    int blockNo = -1;
    int output = -1; // 0 High, 1 Mid, 2 Low; -1 for Main (the delay pop-up only)
};

// Each pop-up has its own target, so a track bar of a box that is not the open one can
// never write into another box's block.
struct PopupTargets {
    PopupTargetRecord gain;
    PopupTargetRecord delay;
    PopupTargetRecord limit;
};

// The editing state shared by the panel, the strip and the graph. One record, owned by the
// window.
struct EditingState {
    int CurrentChannel = 0; // 0 Main, 1 High, 2 Mid, 3 Low: the channel the panel shows
    ActiveFieldRecord ActiveField;
    bool WheelOpen = false; // the wheel edits the active field
    int WheelMin = 0;
    int WheelMax = 0;
    // A point is being dragged on the graph: the drag keeps its band whatever the focus does.
    bool GraphDragging = false;
    DragCapture Drag;
    PopupTargets PopupTarget;
    // The one edit whose next exit runs no validation: the frequency edit a graph release
    // leaves. Set for that focus change only.
    QWidget* SkipExitOnce = nullptr;
};
