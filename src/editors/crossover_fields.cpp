// The high-pass and low-pass fields of the panel: kind 0 the high-pass, 1 the low-pass.
#include "app/main_window.h"
#include "editors/field_text.h"

#include "model/block_map.h"
#include "model/param_map.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

const model::ParamField& FreqField(int kind) {
    // Any kind other than 0 selects the low-pass, here and in TypeField.
    return kind == 0 ? model::Param(model::Place::Filter, "hpf.freq")
                     : model::Param(model::Place::Filter, "lpf.freq");
}

const model::ParamField& TypeField(int kind) {
    return kind == 0 ? model::Param(model::Place::Filter, "hpf.type")
                     : model::Param(model::Place::Filter, "lpf.type");
}

} // namespace

// Unlike a band field, getting the focus neither hides the pop-ups nor selects the text,
// and it runs during a drag on the graph too.
void TForm1::ActivateCrossover(int kind, QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit)
        return;
    ActiveField.ActiveBand = 0;
    ActiveField.ActiveControl = edit;
    ActiveField.ActiveBlockNo = model::FilterBlock(CurrentChannel);
    // The reference is tied to the channel current at this moment. After a change of channel the
    // field has to be activated again, as ReactivateFocusedField does, or edits would still go to
    // the earlier channel.
    const model::ValueRef freq(GroupImage, {&FreqField(kind), CurrentChannel});
    ActiveField.ActiveValue = freq;
    ActiveField.ActiveBlock = freq;
    // The name is fixed by kind rather than taken from the sender, as rztrckbrClick does for the
    // bars.
    ActiveField.ActiveFieldName =
        kind == 0 ? QStringLiteral("edt_hpf_freq") : QStringLiteral("edt_lpf_freq");
    // The wheel is opened with 0 and the highest index of the frequency coding, since the active
    // value is an index and not a figure in hertz.
    Set_OpenMouseWheel(0, editors::TopIndex(FreqField(kind).coding));
}

// The active value is the filter's frequency; its type is the filter's of the same channel.
void TForm1::RecomputeCrossover(int kind, int blockNo, int freqIndex) {
    const model::ValueRef& freq = ActiveField.ActiveValue;
    // Without an active value there is no channel to look up, and type 0 is used.
    const int type =
        freq ? model::ReadCode(GroupImage, {&TypeField(kind), freq.field().channel}) : 0;
    HLPF_CalParamtr_DrawCurve_Setflg(kind, freqIndex, type, CurrentChannel, blockNo);
}

void TForm1::ValidateActiveCrossover(int kind, QLineEdit* edit) {
    const int current = ActiveIndex();
    const int index = Edtx_freq_proc(edit, current);
    // Nothing is stored or recomputed when the index is unchanged. Pressing Enter and then leaving
    // the field therefore applies an edit once, as the exit finds the index already stored.
    if (index != current) {
        StoreActiveIndex(index);
        RecomputeCrossover(kind, ActiveField.ActiveBlockNo, index);
    }
}

void TForm1::HLPF_freq_edt_keypress(int kind, QObject* sender, QChar& key) {
    if (!editors::AcceptsChar(FreqField(kind).coding, key.unicode())) {
        // Clearing the key through the reference drops the character. Accepted characters other
        // than Enter return below with the key intact.
        key = QChar();
        return;
    }
    if (key.unicode() != 13)
        return;
    key = QChar();
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit)
        return;
    // ActiveIndex belongs to whichever field is active. If that is not the sender, accepting the
    // text would write this field's frequency into another parameter, so the stored text is put
    // back instead.
    if (sender != ActiveField.ActiveControl || !ActiveField.ActiveValue) {
        RestoreFieldText(sender);
        return;
    }
    ValidateActiveCrossover(kind, edit);
}

void TForm1::HLPF_edt_exit(int kind, QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    // Leaving the field accepts its text just as Enter does, and the wheel is closed whichever
    // branch runs.
    if (edit && sender == ActiveField.ActiveControl && ActiveField.ActiveValue)
        ValidateActiveCrossover(kind, edit);
    else if (edit)
        RestoreFieldText(sender);
    CloseMouseWheel();
}

void TForm1::CrossoverArrow(int kind, QObject* sender, int key) {
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit)
        return;
    if (sender != ActiveField.ActiveControl || !ActiveField.ActiveValue) {
        RestoreFieldText(sender);
        return;
    }
    const model::Coding coding = FreqField(kind).coding;
    // The step starts from the stored index, not from the text, so digits typed but not accepted
    // are lost when it succeeds. With no further step to take, the text and the value stay as they
    // are.
    const std::optional<int> next = editors::StepIndex(coding, ActiveIndex(), key == Qt::Key_Up);
    if (!next)
        return;
    StoreActiveIndex(*next);
    RecomputeCrossover(kind, ActiveField.ActiveBlockNo, *next);
    editors::SetFieldText(edit, editors::IndexText(coding, *next));
}

void TForm1::HLPF_edt_change(int kind) {
    // Nothing is stored here: the active value is taken as already changed, and only the text and
    // the curve are brought up to date with it.
    if (!WheelOpen || !ActiveField.ActiveValue)
        return;
    const int index = ActiveIndex();
    if (auto* edit = qobject_cast<QLineEdit*>(ActiveField.ActiveControl))
        editors::SetFieldText(edit, editors::IndexText(FreqField(kind).coding, index));
    RecomputeCrossover(kind, ActiveField.ActiveBlockNo, index);
}

// The list writes its own filter's type byte and leaves the active field alone.
void TForm1::HLPF_type_Cbb_Change(int kind) {
    QComboBox* list = kind == 0 ? cbb_op3hpf_type : cbb_op3lpf_type;
    if (list->currentIndex() < 0)
        return;
    HidePopups();
    const int blockNo = model::FilterBlock(CurrentChannel);
    model::WriteCode(GroupImage, {&TypeField(kind), CurrentChannel}, list->currentIndex());
    // The frequency comes from the image and not from ActiveField, which may point to a band field
    // or to the other filter when the list is used.
    HLPF_CalParamtr_DrawCurve_Setflg(
        kind, model::ReadCode(GroupImage, {&FreqField(kind), CurrentChannel}), list->currentIndex(),
        CurrentChannel, blockNo);
}

void TForm1::edt_op3hpf_freqEnter(QObject* sender) {
    ActivateCrossover(0, sender);
}
void TForm1::edt_op3lpf_freqEnter(QObject* sender) {
    ActivateCrossover(1, sender);
}
void TForm1::edt_op3hpf_freqMouseUp(QObject* sender) {
    // Activation comes last because HidePopups can close the wheel, and ActivateCrossover opens it
    // again for this field.
    HidePopups();
    Edt_selectall(sender);
    ActivateCrossover(0, sender);
}
void TForm1::edt_op3lpf_freqMouseUp(QObject* sender) {
    HidePopups();
    Edt_selectall(sender);
    ActivateCrossover(1, sender);
}
void TForm1::edt_public_hpf_fre_vk_updn(QObject* sender, int& key) {
    CrossoverArrow(0, sender, key);
}
void TForm1::edt_public_lpf_fre_vk_updn(QObject* sender, int& key) {
    CrossoverArrow(1, sender, key);
}
void TForm1::edt_public_hpf_freqKeyPress(QObject* sender, QChar& key) {
    HLPF_freq_edt_keypress(0, sender, key);
}
void TForm1::edt_public_lpf_freqKeyPress(QObject* sender, QChar& key) {
    HLPF_freq_edt_keypress(1, sender, key);
}
void TForm1::edt_public_hpf_freqExit(QObject* sender) {
    HLPF_edt_exit(0, sender);
}
void TForm1::edt_public_lpf_freqExit(QObject* sender) {
    HLPF_edt_exit(1, sender);
}
// There is no sender here, so HLPF_edt_change works on ActiveField.ActiveControl.
void TForm1::edt_hpf_freqChange() {
    HLPF_edt_change(0);
}
void TForm1::edt_lpf_freqChange() {
    HLPF_edt_change(1);
}
void TForm1::cbb_op3hpf_typeChange(QObject*) {
    HLPF_type_Cbb_Change(0);
}
void TForm1::cbb_op3lpf_typeChange(QObject*) {
    HLPF_type_Cbb_Change(1);
}
