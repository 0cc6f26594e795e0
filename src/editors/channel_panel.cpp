// Channel selection: one equaliser panel shared by the four channels.
#include "app/main_window.h"
#include "app/rz_button.h"
#include "editors/field_text.h"

#include "model/channel_values.h"
#include "model/value_text.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// The panel's fields show frequency and gain with one decimal, the Q as typed values show it.
QString Fixed(double value) {
    return QString::fromStdString(model::FixedText(value));
}

} // namespace

// Call this once per window. Connections to lambdas add up, so after a second call one click on a
// mute button would toggle twice and change nothing. Each kind of band field shares one set of
// handlers across the bands, and the sender passed along is what tells one band's field from
// another's.
void TForm1::ConnectEditorHandlers() {
    connect(btn_in0_eq, &QPushButton::clicked, this, [this] { btn_in0_eqClick(btn_in0_eq); });
    // The button is captured by value, because the loop variable is gone by the time a click
    // arrives.
    for (QPushButton* b : btn_op_eq)
        connect(b, &QPushButton::clicked, this, [this, b] { btn_op0_eqClick(b); });

    FieldHandlers freq;
    freq.enter = [this](QObject* s) { edt_op3eq_freq_00Enter(s); };
    freq.mouseUp = [this](QObject* s) { edt_op0eq_freq_00MouseUp(s); };
    freq.keyDown = [this](QObject* s, int& key, Qt::KeyboardModifiers) {
        edt_public_eq_fre_vk_updn(s, key);
    };
    freq.keyPress = [this](QObject* s, QChar& key) { edt_public_eq_freq_0KeyPress(s, key); };
    freq.exit = [this](QObject* s) { edt_public_eq_freq_0Exit(s); };

    FieldHandlers gain;
    gain.enter = [this](QObject* s) { edt_op3eq_gain_00Enter(s); };
    gain.mouseUp = [this](QObject* s) { edt_op0eq_gain_00MouseUp(s); };
    gain.keyDown = [this](QObject* s, int& key, Qt::KeyboardModifiers) {
        edt_public_eq_gain_vk_updn(s, key);
    };
    gain.keyPress = [this](QObject* s, QChar& key) { edt_public_eq_gain_0KeyPress(s, key); };
    gain.exit = [this](QObject* s) { edt_public_eq_gain_0Exit(s); };

    FieldHandlers q;
    q.enter = [this](QObject* s) { edt_op3eq_qval_00Enter(s); };
    q.mouseUp = [this](QObject* s) { edt_op0eq_qval_00MouseUp(s); };
    q.keyDown = [this](QObject* s, int& key, Qt::KeyboardModifiers) {
        edt_public_eq_qval_vk_updn(s, key);
    };
    q.keyPress = [this](QObject* s, QChar& key) { edt_public_eq_qval_0KeyPress(s, key); };
    q.exit = [this](QObject* s) { edt_public_eq_qval_0Exit(s); };

    // The four controls of band n sit at the same index of their arrays, and that index is also
    // the band number FillChannelPanel reads from the image.
    for (int n = 0; n < model::kBandCount; ++n) {
        const auto at = static_cast<std::size_t>(n);
        OnFieldEvents(edt_op3eq_freq[at], freq);
        OnFieldEvents(edt_op3eq_gain[at], gain);
        OnFieldEvents(edt_op3eq_qval[at], q);
        QComboBox* list = cbb_op3eq_type[at];
        // The activated signal reports a choice made by the user, not a selection set from code,
        // so filling the panel for another channel does not come back through the change handler.
        connect(list, &QComboBox::activated, this, [this, list] { cbb_op3eq_type_00Change(list); });
    }

    FieldHandlers hpf;
    hpf.enter = [this](QObject* s) { edt_op3hpf_freqEnter(s); };
    hpf.mouseUp = [this](QObject* s) { edt_op3hpf_freqMouseUp(s); };
    hpf.keyDown = [this](QObject* s, int& key, Qt::KeyboardModifiers) {
        edt_public_hpf_fre_vk_updn(s, key);
    };
    hpf.keyPress = [this](QObject* s, QChar& key) { edt_public_hpf_freqKeyPress(s, key); };
    hpf.exit = [this](QObject* s) { edt_public_hpf_freqExit(s); };
    OnFieldEvents(edt_op3hpf_freq, hpf);

    FieldHandlers lpf;
    lpf.enter = [this](QObject* s) { edt_op3lpf_freqEnter(s); };
    lpf.mouseUp = [this](QObject* s) { edt_op3lpf_freqMouseUp(s); };
    lpf.keyDown = [this](QObject* s, int& key, Qt::KeyboardModifiers) {
        edt_public_lpf_fre_vk_updn(s, key);
    };
    lpf.keyPress = [this](QObject* s, QChar& key) { edt_public_lpf_freqKeyPress(s, key); };
    lpf.exit = [this](QObject* s) { edt_public_lpf_freqExit(s); };
    OnFieldEvents(edt_op3lpf_freq, lpf);

    connect(cbb_op3hpf_type, &QComboBox::activated, this,
            [this] { cbb_op3hpf_typeChange(cbb_op3hpf_type); });
    connect(cbb_op3lpf_type, &QComboBox::activated, this,
            [this] { cbb_op3lpf_typeChange(cbb_op3lpf_type); });

    ConnectStripHandlers();
    ConnectGraphHandlers();
}

// A hidden box's track bar takes no more wheel notches.
void TForm1::HidePopups() {
    grpbx_gain->hide();
    grpbx_delay->hide();
    grpbx_limit->hide();
    // The active name is a track bar's object name only after rztrckbrClick has put it there. The
    // input gain bar is left out of the test because it sits in no pop-up and may keep the wheel.
    const QString& name = ActiveField.ActiveFieldName;
    if (name == rztrckbr_gain->objectName() || name == rztrckbr_delay->objectName())
        CloseMouseWheel();
}

void TForm1::ReactivateFocusedField() {
    // Closing the wheel first means it stays closed when the focus is on none of the fields below.
    // For a field that does hold the focus, the Enter handler is run by hand, since focus that has
    // not moved raises no event of its own.
    CloseMouseWheel();
    QWidget* focus = focusWidget();
    if (!focus)
        return;
    for (int n = 0; n < model::kBandCount; ++n) {
        const auto at = static_cast<std::size_t>(n);
        if (focus == edt_op3eq_freq[at])
            edt_op3eq_freq_00Enter(focus);
        else if (focus == edt_op3eq_gain[at])
            edt_op3eq_gain_00Enter(focus);
        else if (focus == edt_op3eq_qval[at])
            edt_op3eq_qval_00Enter(focus);
    }
    // ActivateCrossover builds its value references from CurrentChannel, so running it again ties
    // the field to the channel now selected.
    if (focus == edt_op3hpf_freq)
        edt_op3hpf_freqEnter(focus);
    else if (focus == edt_op3lpf_freq)
        edt_op3lpf_freqEnter(focus);
}

void TForm1::btn_in0_eqClick(QObject*) {
    HidePopups();
    // The channel must be set before FillChannelPanel, which reads CurrentChannel to decide what
    // to load and draw.
    CurrentChannel = model::Main;
    lbl_cur_ch->setText(QStringLiteral("Current : MAIN "));
    FillChannelPanel();
}

void TForm1::btn_op0_eqClick(QObject* sender) {
    HidePopups();
    const QString name = sender ? sender->objectName() : QString();
    // The output number is the seventh character of the button's name: btn_op1_eq gives digit 1,
    // so the channel becomes 2 and the label reads Mid. The channel is one above the digit, as in
    // OutputChannel of the strip.
    const int digit = name.size() > 6 ? name.at(6).digitValue() : -1;
    CurrentChannel = digit + 1;
    switch (digit) {
    case 0:
        lbl_cur_ch->setText(QStringLiteral("Current : High"));
        break;
    case 1:
        lbl_cur_ch->setText(QStringLiteral("Current : Mid "));
        break;
    default:
        lbl_cur_ch->setText(QStringLiteral("Current : Low "));
        break;
    }
    FillChannelPanel();
}

void TForm1::FillChannelPanel() {
    // A drag edits the channel it began on; showing another one ends it.
    GraphDragging = false;
    // Everything below is read afresh from GroupImage, so the panel shows stored values and any
    // text typed but not yet accepted is replaced.
    const int ch = CurrentChannel;
    for (int n = 0; n < model::kBandCount; ++n) {
        const auto at = static_cast<std::size_t>(n);
        const model::Band band = model::ReadBand(GroupImage, ch, n);
        editors::SetFieldText(edt_op3eq_freq[at], Fixed(band.freqHz()));
        SelectCode(cbb_op3eq_type[at], band.type);
        editors::SetFieldText(edt_op3eq_gain[at], Fixed(band.gainDb()));
        editors::SetFieldText(edt_op3eq_qval[at], model::GeneralText(band.fieldQ()));
        // The curves are only computed here, band by band, into Responses. The single
        // DrawHLpfEQCurve call at the end comes after the bands and both filters are done, so it
        // never draws a mix of old and new channel data.
        graph::ComputeBandCurve(Responses, Geometry, band, ch, n);
    }
    const model::Crossover hpf = model::ReadHpf(GroupImage, ch);
    editors::SetFieldText(edt_op3hpf_freq, Fixed(hpf.freqHz()));
    SelectCode(cbb_op3hpf_type, hpf.type);
    // The field shows the frequency in hertz, while the curve is computed from the stored
    // frequency index and type code.
    graph::ComputeHpfCurve(Responses, Geometry, hpf.freqIndex, hpf.type, ch);

    const model::Crossover lpf = model::ReadLpf(GroupImage, ch);
    editors::SetFieldText(edt_op3lpf_freq, Fixed(lpf.freqHz()));
    SelectCode(cbb_op3lpf_type, lpf.type);
    graph::ComputeLpfCurve(Responses, Geometry, lpf.freqIndex, lpf.type, ch);

    DrawHLpfEQCurve(ch);
    UpdateTuningMenu();
}

void TForm1::ChangeAllComponentFont() {
    // The window's own button class only; standard buttons keep the window's font.
    for (RzButton* b : findChildren<RzButton*>()) {
        // The font is copied and only its family replaced, so each button keeps its own size and
        // weight.
        QFont f = b->font();
        f.setFamily(QStringLiteral("Arial"));
        b->setFont(f);
    }
}
