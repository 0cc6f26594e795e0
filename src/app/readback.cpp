#include "app/main_window.h"

#include "model/channel_values.h"
#include "model/strip_scale.h"
#include "model/value_text.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>

// Replies are taken by the session, which calls the handlers below through its signals.
void TForm1::dealwithdata() {
    Session->dealwithdata();
}

model::SystemData TForm1::SystemData() const {
    return Session->deviceWide(SystemDataUnit);
}

// The session has kept the unit's bytes (a current group beyond the twenty as none).
void TForm1::Ack_R_AllSysData_proc(const model::SystemData& data) {
    const int group = data.bytes[model::SystemData::kCurrentGroup];
    const int slot = group == 0 || group > model::kGroupCount ? 0 : group - 1;
    // Only eight of the twenty groups are offered as slots; a later one selects none.
    for (QComboBox* list : {cbb_load2dev, cbb_save2dev})
        SelectCode(list, slot);

    SelectCode(cbb_TemperatureThr, data.bytes[model::SystemData::kTemperatureThreshold]);
}

// The session has made the group its working image already.
void TForm1::Ack_RW_One_Group_proc(const model::GroupImage&) {

    WritesHeld = true;
    UpdataToComponent();
    WritesHeld = false;
    // The device's image now: no edit before it can be undone.
    ResetEditHistory();
}

void TForm1::UpdataToComponent() {
    ShowImage(model::Main);
}

void TForm1::ShowImage(int channel) {
    ++RefreshDepth;
    HidePopups();

    // Any code but 0 is on, as the switches' meaning says; the buttons flip exactly 1.
    for (int d = 0; d < 3; ++d) {
        const model::Strip strip = model::ReadStrip(GroupImage, d + 1);
        const auto at = static_cast<std::size_t>(d);
        SetButtonColour(btn_op_mute[at], strip.muted() ? QColor::fromRgb(kClRed) : ButtonFace());
        btn_op_pol[at]->setText(strip.inverted() ? QStringLiteral("-") : QStringLiteral("+"));
    }
    SetButtonColour(btn_op2_bassp, model::ReadStrip(GroupImage, model::Low).recouped()
                                       ? QColor::fromRgb(kClRed)
                                       : ButtonFace());

    // The Main input's polarity and gain are shown from the model too; otherwise the strip
    // would keep showing values of a previous device or file.
    const model::Strip mainStrip = model::ReadStrip(GroupImage, model::Main);
    btn_in0_pol->setText(mainStrip.inverted() ? QStringLiteral("-") : QStringLiteral("+"));
    {
        const QSignalBlocker block(rztrckbr_ingain);
        rztrckbr_ingain->setValue(mainStrip.gain);
    }
    lbl28->setText(
        QString::fromStdString(model::GeneralText(model::StripGainDb(rztrckbr_ingain->value()))) +
        QStringLiteral("dB"));

    if (channel == model::Main)
        btn_in0_eqClick(btn_in0_eq);
    else
        btn_op0_eqClick(btn_op_eq[static_cast<std::size_t>(channel - 1)]);
    // The panel now shows that channel: a focused field must edit its value from here on,
    // not the one of the channel shown before.
    ReactivateFocusedField();

    switch (mainStrip.bridge) {
    case 0:
        NoBTL1Click(NoBTL1);
        break;
    case 1:
        Lowmidbridge1Click(Lowmidbridge1);
        break;
    case 2:
        highmidbridge1Click(highmidbridge1);
        break;
    case 3:
        LowmidBTLhighlow1Click(LowmidBTLhighlow1);
        break;
    default:
        break;
    }
    --RefreshDepth;
}
