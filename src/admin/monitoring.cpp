#include "app/main_window.h"

#include "admin/meter_text.h"

#include <QLabel>
#include <QLineEdit>

// The meter reply: temperature, attenuation and three further values. It is also the
// presence test of the id search.

void TForm1::Ack_Meter_proc(std::span<const std::uint8_t> frame) {
    const auto texts = admin::DecodeMeter(protocol::Payload(frame));
    if (!texts)
        return;
    lbl_temperature->setText(QString::fromStdString(texts->temperature));
    lbl_attenuation->setText(QString::fromStdString(texts->attenuation));
    for (std::size_t i = 0; i < meterEdits.size(); ++i)
        meterEdits[i]->setText(QString::fromStdString(texts->values[i]));
}
