/*
 * Turns a unit's status into the texts its cells show. The wording comes mostly from the model's
 * text functions, converted here from UTF-8 to QString, while times are formatted here.
 */
#include "units/unit_cells.h"

#include "model/unit_status_text.h"

#include <QDateTime>

namespace units {

QString StateText(model::UnitState state) {
    return QString::fromStdString(model::StateWord(state));
}

QString PresetText(const model::UnitStatus& s) {
    return QString::fromStdString(model::PresetText(s));
}

QString TemperatureText(const model::UnitStatus& s) {
    std::string text = model::TemperatureText(s);
    text.append(" / ");
    text.append(model::ThresholdText(s));
    return QString::fromStdString(text);
}

QString AttenuationText(const model::UnitStatus& s) {
    return QString::fromStdString(model::AttenuationText(s));
}

// Fractions of a millisecond are cut off; QDateTime made from milliseconds since the epoch is in
// local time.
QString ClockText(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count()).toString(QStringLiteral("hh:mm:ss"));
}

QString LastSeenText(const model::UnitStatus& s) {
    return s.lastSeen ? ClockText(*s.lastSeen) : QStringLiteral("never");
}

} // namespace units
