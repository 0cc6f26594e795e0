#pragma once

#include "graph/response.h"
#include "history/edit_history.h"
#include "model/group_image.h"

#include <QElapsedTimer>

class QAction;
class QMenu;

// Undo and redo of the user's edits, and the summed response of the outputs on the graph.
// Neither changes anything while unused: the history only watches the edits go by, and the
// graph is drawn as always while "Sum of outputs" is off.
struct UndoState {
    history::EditHistory Undo;
    // The image as the history last saw it: an edit is whatever differs from it.
    model::GroupImage UndoBase;
    // A refresh from the model runs the editors' handlers; what they store is no edit.
    int RefreshDepth = 0;
    // The running edit is a wheel notch or a track bar move: quick runs of them on one
    // value become one step.
    bool EditMergeable = false;
    QElapsedTimer EditClock;

    QMenu* Edit1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QMenu* View1 = nullptr;
    QAction* Sumofoutputs1 = nullptr;

    graph::Curve SumCurve{};
    // The image the summed curve on screen was computed from.
    model::GroupImage SumImage;
};

// Marks the edits made while it lives as mergeable ones.
class MergeableEdit {
public:
    explicit MergeableEdit(UndoState& s) : s_(s), was_(s.EditMergeable) { s.EditMergeable = true; }
    ~MergeableEdit() { s_.EditMergeable = was_; }
    MergeableEdit(const MergeableEdit&) = delete;
    MergeableEdit& operator=(const MergeableEdit&) = delete;

private:
    UndoState& s_;
    bool was_;
};
