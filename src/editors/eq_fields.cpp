// The band fields of the equaliser panel: frequency, gain and Q edits and the type lists.
#include "app/main_window.h"
#include "editors/field_text.h"

#include "model/block_map.h"
#include "model/param_map.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// These stay references to the table's own entries because the code below tells the columns apart
// by address. A copy of a ParamField would match neither kFreq nor kGain and would be handled as
// Q.
constexpr const model::ParamField& kFreq = model::Param(model::Place::Band, "freq");
constexpr const model::ParamField& kGain = model::Param(model::Place::Band, "gain");
constexpr const model::ParamField& kQ = model::Param(model::Place::Band, "q");
constexpr const model::ParamField& kBandType = model::Param(model::Place::Band, "type");

// The name of a band column for the wheel's dispatch.
QString WheelName(const model::ParamField& field) {
    // FormMouseWheel needs the "edt_" prefix, and the name with "Change" added must be a key in
    // CallFieldChange, so a new or renamed column has to be changed in both places.
    return &field == &kFreq   ? QStringLiteral("edt_eq_freq")
           : &field == &kGain ? QStringLiteral("edt_eq_gain")
                              : QStringLiteral("edt_eq_qval");
}

// The band of a column control: its name ends in "00" .. "09".
int BandOfName(const QObject* control) {
    const QString name = control ? control->objectName() : QString();
    bool ok = false;
    // "edt_op3eq_freq_07" gives "07" and so band 7. A null control or a name without two closing
    // digits fails the conversion and gives -1, as does a number past the last band.
    const int band = name.right(2).toInt(&ok);
    return ok && band >= 0 && band < model::kBandCount ? band : -1;
}

} // namespace

// Points the whole record at one edit: control, block, value, name and wheel limits change
// together. A sender that is no line edit or names no band changes nothing, and the field active
// before stays active.
void TForm1::ActivateBandField(const model::ParamField& field, QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    const int band = BandOfName(sender);
    if (!edit || band < 0)
        return;
    HidePopups();
    edit->selectAll();
    ActiveField.ActiveBand = band;
    ActiveField.ActiveControl = edit;
    ActiveField.ActiveBlockNo = model::BandBlock(CurrentChannel, band);
    // The block reference is the band's frequency whichever column is active. ActiveValue
    // therefore equals ActiveBlock just when the frequency is the active value, which is what
    // BandExit tests.
    ActiveField.ActiveBlock = model::ValueRef(GroupImage, {&kFreq, CurrentChannel, band});
    ActiveField.ActiveValue = model::ValueRef(GroupImage, {&field, CurrentChannel, band});
    ActiveField.ActiveFieldName = WheelName(field);
    Set_OpenMouseWheel(0, editors::TopIndex(field.coding));
}

// The curve is computed from the band's block in GroupImage, so a new index must be stored before
// this is called. Without an active block nothing is drawn or queued.
void TForm1::RecomputeActiveBand() {
    if (!ActiveField.ActiveBlock)
        return;
    EQ_CalParamtr_DrawCurve_Setflg(ActiveField.ActiveBand, CurrentChannel,
                                   ActiveField.ActiveBlockNo,
                                   GroupImage.block(ActiveField.ActiveBlock.block()));
}

// The typed text checked against the active value; a changed index is stored, drawn and
// queued.
void TForm1::ValidateActiveBand(const model::ParamField& field, QLineEdit* edit) {
    // The index before the check is kept for comparison. The three procs rewrite the edit's text
    // in either case, but an unchanged index causes no store, redraw or queued block, so leaving a
    // field untouched sends nothing.
    const int current = ActiveIndex();
    const int index = &field == &kFreq   ? Edtx_freq_proc(edit, current)
                      : &field == &kGain ? Edtx_Public_dB_proc(edit, current)
                                         : Edtx_qval_proc(edit, current);
    if (index != current) {
        StoreActiveIndex(index);
        RecomputeActiveBand();
    }
}

// The key is passed by reference, and setting it to a null QChar is how a character is refused.
// Text is not checked against the scale until Enter or the exit.
void TForm1::BandKeyPress(const model::ParamField& field, QObject* sender, QChar& key) {
    if (!editors::AcceptsChar(field.coding, key.unicode())) {
        key = QChar();
        return;
    }
    if (key.unicode() != 13)
        return;
    key = QChar(); // Enter types nothing
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit)
        return;
    // StoreActiveIndex writes to whatever ActiveValue refers to, so text typed in an edit that is
    // not the active one must not be validated: it would land in another field. The stored value
    // is shown again instead.
    if (sender != ActiveField.ActiveControl) {
        RestoreFieldText(sender);
        return;
    }
    ValidateActiveBand(field, edit);
    edit->selectAll();
}

void TForm1::BandExit(const model::ParamField& field, QObject* sender) {
    // This return also skips CloseMouseWheel. The graph's release has already pointed the record
    // at the band's Q edit when it moves the focus, and the exit of the frequency edit must not
    // clear that.
    if (sender == SkipExitOnce)
        return;
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (edit && sender == ActiveField.ActiveControl) {
        // A frequency edit is validated only while it is what the record refers to; the
        // graph's drag makes the frequency active this way as well.
        const bool validate =
            &field != &kFreq || ActiveField.ActiveValue == ActiveField.ActiveBlock;
        if (validate)
            ValidateActiveBand(field, edit);
    } else if (edit) {
        RestoreFieldText(sender);
    }
    // Any exit not skipped above ends here, whether the text was validated or restored, so the
    // wheel stops changing a field that has lost the focus. It comes last, after validation has
    // used the record.
    CloseMouseWheel();
}

void TForm1::BandArrow(const model::ParamField& field, QObject* sender, int key) {
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit)
        return;
    if (sender != ActiveField.ActiveControl) {
        RestoreFieldText(sender);
        return;
    }
    // The step starts from the stored index, not from the text in the edit, so typing that was not
    // yet confirmed is replaced by the new value's text. An empty result means there is no step to
    // take, and nothing is redrawn or queued.
    const std::optional<int> next =
        editors::StepIndex(field.coding, ActiveIndex(), key == Qt::Key_Up);
    if (!next)
        return;
    StoreActiveIndex(*next);
    RecomputeActiveBand();
    editors::SetFieldText(edit, editors::IndexText(field.coding, *next));
}

void TForm1::BandWheelChange(const model::ParamField& field) {
    if (!WheelOpen)
        return;
    // The wheel has stepped and stored the index already.
    const int index = ActiveIndex();
    // The cast guards against an active control that is not a line edit, such as a type list; the
    // curve is still recomputed then.
    if (auto* edit = qobject_cast<QLineEdit*>(ActiveField.ActiveControl))
        editors::SetFieldText(edit, editors::IndexText(field.coding, index));
    RecomputeActiveBand();
}

// Puts the text back from GroupImage for the channel shown, and neither stores nor queues
// anything. The crossover edits are matched by pointer first, since they have no band.
void TForm1::RestoreFieldText(QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit)
        return;
    if (edit == edt_op3hpf_freq || edit == edt_op3lpf_freq) {
        const model::ParamField& freq = edit == edt_op3hpf_freq
                                            ? model::Param(model::Place::Filter, "hpf.freq")
                                            : model::Param(model::Place::Filter, "lpf.freq");
        const int code = model::ReadCode(GroupImage, {&freq, CurrentChannel});
        editors::SetFieldText(edit, editors::IndexText(freq.coding, code));
        return;
    }
    const int band = BandOfName(sender);
    if (band < 0)
        return;
    const auto at = static_cast<std::size_t>(band);
    const auto restore = [&](const model::ParamField& field) {
        const int code = model::ReadCode(GroupImage, {&field, CurrentChannel, band});
        editors::SetFieldText(edit, editors::IndexText(field.coding, code));
    };
    // The digits of the name give the band but not the column, so the edit is compared with that
    // band's entry in each array. One that matches none keeps its text.
    if (edit == edt_op3eq_freq[at])
        restore(kFreq);
    else if (edit == edt_op3eq_gain[at])
        restore(kGain);
    else if (edit == edt_op3eq_qval[at])
        restore(kQ);
}

namespace {

int Validate(QLineEdit* edit, const model::ParamField& field, int index) {
    const editors::Validated v =
        editors::ValidateTyped(field.coding, edit->text().toStdString(), index);
    editors::SetFieldText(edit, v.text);
    return v.index;
}

} // namespace

// This and the two procs below rewrite the text and return an index but do not store it;
// ValidateActiveBand compares and stores.
int TForm1::Edtx_freq_proc(QLineEdit* edit, int index) {
    return Validate(edit, kFreq, index);
}
int TForm1::Edtx_Public_dB_proc(QLineEdit* edit, int index) {
    return Validate(edit, kGain, index);
}
int TForm1::Edtx_qval_proc(QLineEdit* edit, int index) {
    return Validate(edit, kQ, index);
}

// Enter and mouse release activate the field; the focus a drag on the graph gives the
// band's frequency edit leaves the record to the graph.
void TForm1::edt_op3eq_freq_00Enter(QObject* sender) {
    // The press on the graph fills the record and sets GraphDragging before it moves the focus
    // here. Activating again would open the wheel and replace the field name in the middle of the
    // drag.
    if (!GraphDragging)
        ActivateBandField(kFreq, sender);
}
void TForm1::edt_op3eq_gain_00Enter(QObject* sender) {
    if (!GraphDragging)
        ActivateBandField(kGain, sender);
}
void TForm1::edt_op3eq_qval_00Enter(QObject* sender) {
    if (!GraphDragging)
        ActivateBandField(kQ, sender);
}
void TForm1::edt_op0eq_freq_00MouseUp(QObject* sender) {
    ActivateBandField(kFreq, sender);
}
void TForm1::edt_op0eq_gain_00MouseUp(QObject* sender) {
    ActivateBandField(kGain, sender);
}
// The graph's release calls this directly, after clearing GraphDragging, to make the Q active and
// open the wheel on it.
void TForm1::edt_op0eq_qval_00MouseUp(QObject* sender) {
    ActivateBandField(kQ, sender);
}

// BandArrow takes the key by value, so the arrow handlers leave the caller's key as it was.
void TForm1::edt_public_eq_fre_vk_updn(QObject* sender, int& key) {
    BandArrow(kFreq, sender, key);
}
void TForm1::edt_public_eq_gain_vk_updn(QObject* sender, int& key) {
    BandArrow(kGain, sender, key);
}
void TForm1::edt_public_eq_qval_vk_updn(QObject* sender, int& key) {
    BandArrow(kQ, sender, key);
}

void TForm1::edt_public_eq_freq_0KeyPress(QObject* sender, QChar& key) {
    EQ_freq_edt_keypress(sender, key);
}
void TForm1::edt_public_eq_gain_0KeyPress(QObject* sender, QChar& key) {
    EQ_gain_edt_keypress(sender, key);
}
void TForm1::edt_public_eq_qval_0KeyPress(QObject* sender, QChar& key) {
    EQ_qval_edt_keypress(sender, key);
}
void TForm1::EQ_freq_edt_keypress(QObject* sender, QChar& key) {
    BandKeyPress(kFreq, sender, key);
}
void TForm1::EQ_gain_edt_keypress(QObject* sender, QChar& key) {
    BandKeyPress(kGain, sender, key);
}
void TForm1::EQ_qval_edt_keypress(QObject* sender, QChar& key) {
    BandKeyPress(kQ, sender, key);
}

void TForm1::edt_public_eq_freq_0Exit(QObject* sender) {
    EQ_freq_edt_exit(sender);
}
void TForm1::edt_public_eq_gain_0Exit(QObject* sender) {
    EQ_gain_edt_exit(sender);
}
void TForm1::edt_public_eq_qval_0Exit(QObject* sender) {
    EQ_qval_edt_exit(sender);
}
void TForm1::EQ_freq_edt_exit(QObject* sender) {
    BandExit(kFreq, sender);
}
void TForm1::EQ_gain_edt_exit(QObject* sender) {
    BandExit(kGain, sender);
}
void TForm1::EQ_qval_edt_exit(QObject* sender) {
    BandExit(kQ, sender);
}

// This and the next two are reached through the table in CallFieldChange, after the wheel has
// stored its step.
void TForm1::edt_eq_freqChange() {
    EQ_freq_edt_change();
}
void TForm1::edt_eq_gainChange() {
    EQ_gain_edt_change();
}
void TForm1::edt_eq_qvalChange() {
    EQ_qval_edt_change();
}
void TForm1::EQ_freq_edt_change() {
    BandWheelChange(kFreq);
}
void TForm1::EQ_gain_edt_change() {
    BandWheelChange(kGain);
}
void TForm1::EQ_qval_edt_change() {
    BandWheelChange(kQ);
}

void TForm1::cbb_op3eq_type_00Change(QObject* sender) {
    EQ_type_cbb_Change(sender);
}

// The list writes its own byte; the value the active field refers to stays as it is, so a
// focused edit's keys can never write into the type.
void TForm1::EQ_type_cbb_Change(QObject* sender) {
    auto* list = qobject_cast<QComboBox*>(sender);
    const int band = BandOfName(sender);
    // A combo box with nothing selected has index -1, which must not be written as a type.
    if (!list || band < 0 || list->currentIndex() < 0)
        return;
    HidePopups();
    ActiveField.ActiveBand = band;
    // With the list as the active control, a band edit that gets a key or loses the focus finds it
    // is not the active one and restores its text, so nothing is written through the old
    // ActiveValue.
    ActiveField.ActiveControl = list;
    ActiveField.ActiveBlockNo = model::BandBlock(CurrentChannel, band);
    ActiveField.ActiveBlock = model::ValueRef(GroupImage, {&kFreq, CurrentChannel, band});
    // WheelOpen is not touched here; the empty name makes the next notch close the wheel without
    // changing a value.
    ActiveField.ActiveFieldName.clear();
    // The type goes into the image first because the curve below is computed from the band's block
    // there.
    model::WriteCode(GroupImage, {&kBandType, CurrentChannel, band}, list->currentIndex());
    EQ_CalParamtr_DrawCurve_Setflg(band, CurrentChannel, ActiveField.ActiveBlockNo,
                                   GroupImage.block(ActiveField.ActiveBlockNo));
}
