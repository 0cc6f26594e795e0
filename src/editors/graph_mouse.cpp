// Dragging a band's handle on the graph: left and right its frequency, up and down its gain,
// in steps of the scales.
#include "app/main_window.h"

#include "editors/field_text.h"
#include "history/edit_labels.h"

#include "graph/geometry.h"
#include "model/channel_values.h"
#include "model/field_values.h"
#include "model/value_text.h"

#include <QLabel>
#include <QLineEdit>

void TForm1::ConnectGraphHandlers() {
    // Moves arrive without a button held as well, so that a drag whose release was lost
    // ends at the next move.
    img_eqbackground->setMouseTracking(true);
    FieldHandlers graph;
    graph.mouseDown = [this](QObject*, Qt::MouseButton button, Qt::MouseButtons, QPoint at) {
        img_op0eqbackgroundMouseDown(button, at.x(), at.y());
    };
    graph.mouseMove = [this](QObject*, Qt::MouseButton, Qt::MouseButtons held, QPoint at) {
        img_public_eqbackgroundMouseMove(held, at.x(), at.y());
    };
    graph.mouseUp = [this](QObject*) { img_op0eqbackgroundMouseUp(0, 0); };
    OnFieldEvents(img_eqbackground, graph);
}

// Any button grabs a handle.
void TForm1::img_op0eqbackgroundMouseDown(Qt::MouseButton, int x, int y) {
    HidePopups();
    // Leaving the field that had the focus runs its exit handling, which closes the wheel.
    edt_empty->setFocus(Qt::MouseFocusReason);

    const int band = graph::HandleAt(Responses, CurrentChannel, x, y);
    if (band < 0)
        return;
    const auto at = static_cast<std::size_t>(band);
    const int blockNo = model::BandBlock(CurrentChannel, band);
    const model::ValueRef freq(GroupImage,
                               {&model::Param(model::Place::Band, "freq"), CurrentChannel, band});
    ActiveField.ActiveBand = band;
    ActiveField.ActiveControl = edt_op3eq_freq[at];
    ActiveField.ActiveValue = freq;
    ActiveField.ActiveBlock = freq;
    ActiveField.ActiveBlockNo = blockNo;
    ActiveField.ActiveFieldName = QStringLiteral("edt_op3eq_gain_0");
    WheelOpen = false;
    GraphDragging = true;
    Drag = {CurrentChannel, band, blockNo};
    edt_op3eq_freq[at]->setFocus(Qt::MouseFocusReason);
}

void TForm1::img_public_eqbackgroundMouseMove(Qt::MouseButtons held, int x, int y) {
    if (!GraphDragging)
        return;
    if (held == Qt::NoButton) {
        // The release never came (another window took the mouse): end the drag as it would.
        img_op0eqbackgroundMouseUp(x, y);
        return;
    }
    // The drag edits the band it grabbed, whatever the focus has done since; the pointer's
    // frequency and gain are held to the fields' ranges and put on their nearest steps.
    const auto at = static_cast<std::size_t>(Drag.band);
    model::Band band = model::ReadBand(GroupImage, Drag.channel, Drag.band);
    bool changed = false;
    const int i =
        model::NearestCode(model::Coding::Freq, Drag.channel, graph::XToFreq(Geometry, x));
    if (i != band.freqIndex) {
        band.freqIndex = i;
        editors::SetFieldText(edt_op3eq_freq[at], model::GeneralText(band.freqHz()));
        changed = true;
    }
    const int j =
        model::NearestCode(model::Coding::Gain, Drag.channel, graph::YToGain(Geometry, y));
    if (j != band.gainIndex) {
        band.gainIndex = j;
        editors::SetFieldText(edt_op3eq_gain[at], model::GeneralText(band.gainDb()));
        changed = true;
    }
    if (changed) {
        model::WriteBand(GroupImage, Drag.channel, Drag.band, band);
        EQ_CalParamtr_DrawCurve_Setflg(Drag.band, Drag.channel, Drag.blockNo,
                                       GroupImage.block(Drag.blockNo));
    }
}

// Every release of a press on the graph, a handle grabbed or not: the band's Q becomes the
// active field, with the wheel open on it.
void TForm1::img_op0eqbackgroundMouseUp(int, int) {
    // After a drag it is the dragged band's Q, whatever field the focus visited meanwhile.
    const bool dragged = GraphDragging;
    if (dragged)
        ActiveField.ActiveBand = Drag.band;
    GraphDragging = false;
    // The whole drag, press to release, is one step.
    if (dragged)
        RecordEdit(history::PointLabel(Drag.channel, Drag.band));
    const int band = std::clamp(ActiveField.ActiveBand, 0, model::kBandCount - 1);
    const auto at = static_cast<std::size_t>(band);
    ActiveField.ActiveFieldName = QStringLiteral("edt_op3eq_qval_0");
    ActiveField.ActiveControl = edt_op3eq_qval[at];
    // The frequency edit this focus change leaves was set by the drag; it needs no check.
    SkipExitOnce = edt_op3eq_freq[at];
    edt_op3eq_qval[at]->setFocus(Qt::MouseFocusReason);
    SkipExitOnce = nullptr;
    edt_op0eq_qval_00MouseUp(edt_op3eq_qval[at]);
}
