// The band fields of the equaliser panel: frequency, gain and Q edits and the type lists.
#include "app/main_window.h"
#include "editors/field_text.h"

#include "model/block_map.h"
#include "model/param_map.h"

#include <QComboBox>
#include <QLineEdit>

using editors::FieldKind;

namespace {

// By FieldKind: the band's field each column edits, and its name for the wheel's dispatch.
constexpr const model::ParamField* kBandParam[] = {&model::Param(model::Place::Band, "freq"),
                                                   &model::Param(model::Place::Band, "gain"),
                                                   &model::Param(model::Place::Band, "q")};
// Same order as kBandParam. The "edt_" prefix sends a wheel notch down the text field path, and
// each name with "Change" added is a key in CallFieldChange, so a renamed entry must be changed
// there as well.
const char* const kBandFieldName[] = {"edt_eq_freq", "edt_eq_gain", "edt_eq_qval"};

constexpr const model::ParamField& kBandType = model::Param(model::Place::Band, "type");

// Freq, Gain and Q have to be numbered 0, 1 and 2 for the two tables above to match.
int Slot(FieldKind kind) {
    return static_cast<int>(kind);
}

const model::ParamField& BandParam(FieldKind kind) {
    return *kBandParam[Slot(kind)];
}

// Taken from the parameter map, so the widths used for reading and storing follow the map rather
// than a fixed list of kinds.
bool TwoBytes(FieldKind kind) {
    return BandParam(kind).width == 2;
}

// The band of a column control: its name ends in "00" .. "09".
int BandOfName(const QObject* control) {
    // A name ending in "07" gives band 7. A null control, or an ending that is not a number, fails
    // the conversion and gives -1.
    const QString name = control ? control->objectName() : QString();
    bool ok = false;
    const int band = name.right(2).toInt(&ok);
    return ok && band >= 0 && band < model::kBandCount ? band : -1;
}

} // namespace

void TForm1::ActivateBandField(FieldKind kind, QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    const int band = BandOfName(sender);
    // Checked before anything changes, so an unsuitable sender leaves the pop-ups and the record
    // untouched.
    if (!edit || band < 0)
        return;
    HidePopups();
    edit->selectAll();
    ActiveField.ActiveBand = band;
    ActiveField.ActiveControl = edit;
    ActiveField.ActiveBlockNo = model::BandBlock(CurrentChannel, band);
    const model::ParamBlock block = GroupImage.block(ActiveField.ActiveBlockNo);
    // The block's first byte is kept beside the value itself, because RecomputeActiveBand needs
    // the whole band and not just the edited field.
    ActiveField.ActiveBlock = &block[0];
    // The wheel reads the width from this field to choose between one and two bytes, so it must be
    // set together with ActiveValue.
    ActiveField.ActiveParam = &BandParam(kind);
    ActiveField.ActiveValue = &block[static_cast<std::size_t>(BandParam(kind).offset)];
    ActiveField.ActiveFieldName = QLatin1String(kBandFieldName[Slot(kind)]);
    // The top index depends on the kind, so moving between columns sets a new wheel range.
    Set_OpenMouseWheel(0, editors::ScaleOf(kind).top);
}

void TForm1::RecomputeActiveBand() {
    if (!ActiveField.ActiveBlock)
        return;
    // Takes 8 bytes from ActiveBlock, which must therefore point at the start of the band's block.
    // The values come from the image, so a new index has to be stored before this call.
    EQ_CalParamtr_DrawCurve_Setflg(ActiveField.ActiveBand, CurrentChannel,
                                   ActiveField.ActiveBlockNo,
                                   model::ConstParamBlock(ActiveField.ActiveBlock, 8));
}

// The typed text checked against the active value; a changed index is stored, drawn and
// queued.
void TForm1::ValidateActiveBand(FieldKind kind, QLineEdit* edit) {
    const bool twoBytes = TwoBytes(kind);
    // The index before the edit goes to the check together with the text, and afterwards shows
    // whether anything changed. Just leaving a field with its text untouched should not queue a
    // block.
    const int current = ActiveIndex(twoBytes);
    const int index = kind == FieldKind::Freq   ? Edtx_freq_proc(edit, current)
                      : kind == FieldKind::Gain ? Edtx_Public_dB_proc(edit, current)
                                                : Edtx_qval_proc(edit, current);
    if (index != current) {
        StoreActiveIndex(index, twoBytes);
        RecomputeActiveBand();
    }
}

void TForm1::BandKeyPress(FieldKind kind, QObject* sender, QChar& key) {
    // A refused character is replaced by a null one, which tells the caller to drop it.
    if (!editors::AcceptsChar(kind, key.unicode())) {
        key = QChar();
        return;
    }
    if (key.unicode() != 13)
        return;
    key = QChar(); // Enter types nothing
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit)
        return;
    // The record belongs to another control, so the typed text is discarded for the value in the
    // image instead of being stored in the wrong place.
    if (sender != ActiveField.ActiveControl) {
        RestoreFieldText(sender);
        return;
    }
    ValidateActiveBand(kind, edit);
    // The text is selected again so that the next typing replaces it.
    edit->selectAll();
}

void TForm1::BandExit(FieldKind kind, QObject* sender) {
    // Returns before CloseMouseWheel too, so the wheel stays open for the field that the graph
    // made active.
    if (sender == SkipExitOnce)
        return;
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (edit && sender == ActiveField.ActiveControl) {
        // A frequency edit is validated only while it is what the record refers to; the
        // graph's drag makes the frequency active this way as well.
        const bool validate =
            kind != FieldKind::Freq || ActiveField.ActiveValue == ActiveField.ActiveBlock;
        // Gain and Q edits pass this test without a condition. For a frequency edit it relies on
        // the frequency lying at byte 0 of the band's block, where ActiveValue and ActiveBlock are
        // equal.
        if (validate)
            ValidateActiveBand(kind, edit);
    } else if (edit) {
        RestoreFieldText(sender);
    }
    // Follows the validation, and also runs when the text was only restored, so the wheel does not
    // go on stepping a field that has been left.
    CloseMouseWheel();
}

void TForm1::BandArrow(FieldKind kind, QObject* sender, int key) {
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit)
        return;
    if (sender != ActiveField.ActiveControl) {
        RestoreFieldText(sender);
        return;
    }
    const bool twoBytes = TwoBytes(kind);
    // Steps from the stored index, not from the text, so characters typed but not yet confirmed
    // are replaced by the stepped value.
    const std::optional<int> next =
        editors::StepIndex(kind, ActiveIndex(twoBytes), key == Qt::Key_Up);
    if (!next)
        return;
    // The recomputation reads the block, so the new index has to be in the image first.
    StoreActiveIndex(*next, twoBytes);
    RecomputeActiveBand();
    editors::SetFieldText(edit, editors::IndexText(kind, *next));
}

void TForm1::BandWheelChange(FieldKind kind) {
    if (!WheelOpen)
        return;
    // The wheel has stepped and stored the index already.
    const int index = ActiveIndex(TwoBytes(kind));
    // The wheel passes no sender, so the edit is taken from the record. If the active control is
    // not a line edit, the text update is skipped.
    if (auto* edit = qobject_cast<QLineEdit*>(ActiveField.ActiveControl))
        editors::SetFieldText(edit, editors::IndexText(kind, index));
    RecomputeActiveBand();
}

void TForm1::RestoreFieldText(QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit)
        return;
    // The crossover edits are recognised by pointer, since the lookup below needs a name that ends
    // in a band number.
    if (edit == edt_op3hpf_freq || edit == edt_op3lpf_freq) {
        const model::ParamField& freq = edit == edt_op3hpf_freq
                                            ? model::Param(model::Place::Filter, "hpf.freq")
                                            : model::Param(model::Place::Filter, "lpf.freq");
        // Read for CurrentChannel straight from the image, without the record, which may point at
        // another field.
        const int code = model::ReadCode(GroupImage, {&freq, CurrentChannel});
        editors::SetFieldText(edit, editors::IndexText(FieldKind::Freq, code));
        return;
    }
    const int band = BandOfName(sender);
    if (band < 0)
        return;
    const auto at = static_cast<std::size_t>(band);
    // The three columns differ in their kind alone; the edit, the band and the channel are the
    // same for each.
    const auto restore = [&](FieldKind kind) {
        const int code = model::ReadCode(GroupImage, {&BandParam(kind), CurrentChannel, band});
        editors::SetFieldText(edit, editors::IndexText(kind, code));
    };
    // The name gives the band but not the column, so the edit is compared with that band's edit in
    // each column. If none matches, the text stays as it is.
    if (edit == edt_op3eq_freq[at])
        restore(FieldKind::Freq);
    else if (edit == edt_op3eq_gain[at])
        restore(FieldKind::Gain);
    else if (edit == edt_op3eq_qval[at])
        restore(FieldKind::Q);
}

namespace {

// Shared by the three checks below. The text is replaced by what the check returned, so the edit
// shows the accepted value in its standard form even when the index stays the same.
int Validate(QLineEdit* edit, FieldKind kind, int index) {
    const editors::Validated v = editors::ValidateTyped(kind, edit->text().toStdString(), index);
    editors::SetFieldText(edit, v.text);
    return v.index;
}

} // namespace

// The crossover fields use this one as well, through ValidateActiveCrossover.
int TForm1::Edtx_freq_proc(QLineEdit* edit, int index) {
    return Validate(edit, FieldKind::Freq, index);
}
int TForm1::Edtx_Public_dB_proc(QLineEdit* edit, int index) {
    return Validate(edit, FieldKind::Gain, index);
}
int TForm1::Edtx_qval_proc(QLineEdit* edit, int index) {
    return Validate(edit, FieldKind::Q, index);
}

// Enter and mouse release activate the field; the focus a drag on the graph gives the
// band's frequency edit leaves the record to the graph.
void TForm1::edt_op3eq_freq_00Enter(QObject* sender) {
    if (!GraphDragging)
        ActivateBandField(FieldKind::Freq, sender);
}
void TForm1::edt_op3eq_gain_00Enter(QObject* sender) {
    if (!GraphDragging)
        ActivateBandField(FieldKind::Gain, sender);
}
void TForm1::edt_op3eq_qval_00Enter(QObject* sender) {
    if (!GraphDragging)
        ActivateBandField(FieldKind::Q, sender);
}
// The mouse handlers do not test GraphDragging. A click also activates an edit that already has
// the focus, when no new Enter would come.
void TForm1::edt_op0eq_freq_00MouseUp(QObject* sender) {
    ActivateBandField(FieldKind::Freq, sender);
}
void TForm1::edt_op0eq_gain_00MouseUp(QObject* sender) {
    ActivateBandField(FieldKind::Gain, sender);
}
void TForm1::edt_op0eq_qval_00MouseUp(QObject* sender) {
    ActivateBandField(FieldKind::Q, sender);
}

// BandArrow gets a copy of the key, so the caller's key is not changed.
void TForm1::edt_public_eq_fre_vk_updn(QObject* sender, int& key) {
    BandArrow(FieldKind::Freq, sender, key);
}
void TForm1::edt_public_eq_gain_vk_updn(QObject* sender, int& key) {
    BandArrow(FieldKind::Gain, sender, key);
}
void TForm1::edt_public_eq_qval_vk_updn(QObject* sender, int& key) {
    BandArrow(FieldKind::Q, sender, key);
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
    BandKeyPress(FieldKind::Freq, sender, key);
}
void TForm1::EQ_gain_edt_keypress(QObject* sender, QChar& key) {
    BandKeyPress(FieldKind::Gain, sender, key);
}
void TForm1::EQ_qval_edt_keypress(QObject* sender, QChar& key) {
    BandKeyPress(FieldKind::Q, sender, key);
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
    BandExit(FieldKind::Freq, sender);
}
void TForm1::EQ_gain_edt_exit(QObject* sender) {
    BandExit(FieldKind::Gain, sender);
}
void TForm1::EQ_qval_edt_exit(QObject* sender) {
    BandExit(FieldKind::Q, sender);
}

// The wheel reaches this through the table in CallFieldChange, which is why it takes no arguments.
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
    BandWheelChange(FieldKind::Freq);
}
void TForm1::EQ_gain_edt_change() {
    BandWheelChange(FieldKind::Gain);
}
void TForm1::EQ_qval_edt_change() {
    BandWheelChange(FieldKind::Q);
}

void TForm1::cbb_op3eq_type_00Change(QObject* sender) {
    EQ_type_cbb_Change(sender);
}

// The list writes its own byte; the value the active field refers to stays as it is, so a
// focused edit's keys can never write into the type.
void TForm1::EQ_type_cbb_Change(QObject* sender) {
    auto* list = qobject_cast<QComboBox*>(sender);
    const int band = BandOfName(sender);
    // A list without a selection gives -1, which would be stored as 255.
    if (!list || band < 0 || list->currentIndex() < 0)
        return;
    HidePopups();
    ActiveField.ActiveBand = band;
    // With the list as the active control, Enter or an arrow key in a band edit no longer passes
    // the sender test and just restores that edit's text.
    ActiveField.ActiveControl = list;
    ActiveField.ActiveBlockNo = model::BandBlock(CurrentChannel, band);
    const model::ParamBlock block = GroupImage.block(ActiveField.ActiveBlockNo);
    ActiveField.ActiveBlock = &block[0];
    // There is nothing here for the wheel to step; with the name empty, the next notch closes the
    // wheel.
    ActiveField.ActiveFieldName.clear();
    block[static_cast<std::size_t>(kBandType.offset)] =
        static_cast<std::uint8_t>(list->currentIndex());
    // The type byte is already in the block at this point, so the curve is computed with the new
    // type.
    EQ_CalParamtr_DrawCurve_Setflg(band, CurrentChannel, ActiveField.ActiveBlockNo, block);
}
