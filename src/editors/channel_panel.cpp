// Channel selection: one equaliser panel shared by the four channels.
#include "app/main_window.h"
#include "app/rz_button.h"

#include "model/scales.h"
#include "model/value_text.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// The model is expected to hold valid indices; anything else is shown as the nearest end
// of the scale rather than read outside it.
template <std::size_t N>
QString ScaleText(const std::array<double, N>& scale, int index, std::string (*form)(double)) {
    const auto i = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(N) - 1));
    return QString::fromStdString(form(scale[i]));
}

QString FreqText(int index) {
    return ScaleText(model::FreqScale, index, model::FixedText);
}
QString GainText(int index) {
    return ScaleText(model::GainScale, index, model::FixedText);
}
QString QText(int index) {
    return ScaleText(model::QScale, index, model::GeneralText);
}

// A code outside the list leaves it without a selection. Setting it from code runs no
// change handling: the lists' handlers listen to user choices only.
void SelectCode(QComboBox* list, int code) {
    list->setCurrentIndex(code < list->count() ? code : -1);
}

} // namespace

void TForm1::ConnectEditorHandlers() {
    connect(btn_in0_eq, &QPushButton::clicked, this, [this] { btn_in0_eqClick(btn_in0_eq); });
    for (QPushButton* b : btn_op_eq)
        connect(b, &QPushButton::clicked, this, [this, b] { btn_op0_eqClick(b); });
}

void TForm1::HidePopups() {
    grpbx_gain->hide();
    grpbx_delay->hide();
    grpbx_limit->hide();
}

void TForm1::btn_in0_eqClick(QObject*) {
    HidePopups();
    CurrentChannel = model::Main;
    lbl_cur_ch->setText(QStringLiteral("Current : MAIN "));
    FillChannelPanel();
}

void TForm1::btn_op0_eqClick(QObject* sender) {
    HidePopups();
    const QString name = sender ? sender->objectName() : QString();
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
    const int ch = CurrentChannel;
    for (int n = 0; n < model::kBandCount; ++n) {
        const auto at = static_cast<std::size_t>(n);
        const auto block = GroupImage.block(model::BandBlock(ch, n));
        edt_op3eq_freq[at]->setText(FreqText(block[model::band::Freq]));
        SelectCode(cbb_op3eq_type[at], block[model::band::Type]);
        edt_op3eq_gain[at]->setText(GainText(model::Get16(block, model::band::Gain)));
        edt_op3eq_qval[at]->setText(QText(model::Get16(block, model::band::Q)));
        graph::ComputeBandCurve(Responses, Geometry, block, ch, n);
    }
    const int filter = model::FilterBlock(ch);
    const int hpfFreq = GroupImage.byteOf(filter, model::filter::HpfFreq);
    const int hpfType = GroupImage.byteOf(filter, model::filter::HpfType);
    edt_op3hpf_freq->setText(FreqText(hpfFreq));
    SelectCode(cbb_op3hpf_type, hpfType);
    graph::ComputeHpfCurve(Responses, Geometry, hpfFreq, hpfType, ch);

    const int lpfFreq = GroupImage.byteOf(filter, model::filter::LpfFreq);
    const int lpfType = GroupImage.byteOf(filter, model::filter::LpfType);
    edt_op3lpf_freq->setText(FreqText(lpfFreq));
    SelectCode(cbb_op3lpf_type, lpfType);
    graph::ComputeLpfCurve(Responses, Geometry, lpfFreq, lpfType, ch);

    DrawHLpfEQCurve(ch);
}

void TForm1::ChangeAllComponentFont() {
    // The window's own button class only; standard buttons keep the window's font.
    for (RzButton* b : findChildren<RzButton*>()) {
        QFont f = b->font();
        f.setFamily(QStringLiteral("Arial"));
        b->setFont(f);
    }
}
