#include "units/unit_cells.h"

#include "model/unit_status_text.h"

#include <QDateTime>

namespace units {

namespace {

const QString kUnknown = QStringLiteral("-");

} // namespace

QString StateText(model::UnitState state) {
    return QString::fromStdString(model::StateWord(state));
}

QString PresetText(const model::UnitStatus& s) {
    if (!s.preset)
        return {};
    QString text = QString::number(s.preset->number);
    // Preset names are the unit's bytes, Latin-1 as the main window shows them.
    if (s.preset->name && !s.preset->name->empty())
        text.append(QLatin1Char(' '))
            .append(QString::fromLatin1(s.preset->name->data(),
                                        static_cast<qsizetype>(s.preset->name->size())));
    return text;
}

QString TemperatureText(const model::UnitStatus& s) {
    QString text = s.temperature
                       ? QString::fromStdString(s.temperature->text()) + QStringLiteral(" °C")
                       : kUnknown;
    text.append(QStringLiteral(" / "));
    text.append(s.thresholdCelsius ? QStringLiteral("%1 °C").arg(*s.thresholdCelsius) : kUnknown);
    return text;
}

QString AttenuationText(const model::UnitStatus& s) {
    return s.temperature ? QStringLiteral("%1 dB").arg(s.attenuationDb) : kUnknown;
}

QString ClockText(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count()).toString(QStringLiteral("hh:mm:ss"));
}

QString LastSeenText(const model::UnitStatus& s) {
    return s.lastSeen ? ClockText(*s.lastSeen) : QStringLiteral("never");
}

} // namespace units
