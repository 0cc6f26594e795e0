#include "app/main_window.h"

#include "admin/meter_text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

// The meter reply: temperature, attenuation and three further values. It is also the
// presence test of the id search.

namespace {

// A meter reply comes every 350 ms and nearly always repeats the last one. A label given its
// own text does nothing, but a line edit takes any text anew: it moves its cursor, tells the
// accessibility layer and asks for a repaint.
void ShowValue(QLineEdit* edit, const QString& text) {
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

void TForm1::Ack_Meter_proc(const protocol::MeterReading& meter) {
    const admin::MeterTexts texts = admin::MeterTextsOf(meter);
    lbl_temperature->setText(QString::fromStdString(texts.temperature));
    lbl_attenuation->setText(QString::fromStdString(texts.attenuation));
    for (std::size_t i = 0; i < meterEdits.size(); ++i)
        ShowValue(meterEdits[i], QString::fromStdString(texts.values[i]));
}

// The threshold goes out in the system block. Nothing is sent without a threshold chosen,
// nor in broadcast mode: the block carries one device's id, and every device would take it.
void TForm1::btn_changetermthrClick() {
    if (!Session->link().LinkOpen || Session->link().BroadcastMode || Session->busy())
        return;
    const int chosen = cbb_TemperatureThr->currentIndex();
    if (chosen < 0)
        return;
    if (dialogs().yesNo(this,
                        QStringLiteral("Do you want to change the temperature threshold level?"))) {
        // The change goes to the unit the list points at, on that unit's own bytes.
        if (!WritesHeld)
            Session->changeDeviceWide(model::SystemData::kTemperatureThreshold,
                                      static_cast<std::uint8_t>(chosen));
        return;
    }
    SelectCode(cbb_TemperatureThr, SystemData().bytes[model::SystemData::kTemperatureThreshold]);
}
