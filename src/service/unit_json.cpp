/*
 * Turns one status snapshot into a JSON object in which every key is present, with null standing
 * for a value not known. Names and other text are converted to Qt strings on the way.
 */
#include "service/unit_json.h"

#include "model/unit_status_text.h"

#include <QJsonValue>
#include <QString>

namespace service {

namespace {

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// Preset names are the unit's bytes, Latin-1 as the window shows them.
QString PresetNameText(const std::string& s) {
    // The explicit size keeps zero bytes inside a name; Latin-1 maps each byte to one character,
    // so no byte is rejected.
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

QJsonObject UnitJson(const model::UnitStatus& s) {
    QJsonValue preset = QJsonValue::Null;
    if (s.preset)
        preset = QJsonObject{
            {QStringLiteral("number"), s.preset->number},
            {QStringLiteral("name"), s.preset->name ? QJsonValue(PresetNameText(*s.preset->name))
                                                    : QJsonValue(QJsonValue::Null)}};
    // Both arguments are evaluated before the call, so callers must guard an empty optional
    // themselves, as the conditionals and value_or(0) below do.
    const auto orNull = [](bool known, const QJsonValue& v) {
        return known ? v : QJsonValue(QJsonValue::Null);
    };
    // The attenuation has no empty state here, so it counts as known only when the temperature is.
    return {
        {QStringLiteral("id"), s.id},
        {QStringLiteral("name"), orNull(!s.name.empty(), Text(s.name))},
        {QStringLiteral("bus"), Text(s.bus)},
        {QStringLiteral("online"), s.online},
        {QStringLiteral("state"), Text(model::StateWord(s.state))},
        {QStringLiteral("temperature"),
         orNull(s.temperature.has_value(),
                s.temperature ? Text(s.temperature->text()) : QString())},
        {QStringLiteral("threshold"),
         orNull(s.thresholdCelsius.has_value(), s.thresholdCelsius.value_or(0))},
        {QStringLiteral("attenuation_db"), orNull(s.temperature.has_value(), s.attenuationDb)},
        {QStringLiteral("preset"), preset},
        {QStringLiteral("last_seen"),
         orNull(s.lastSeen.has_value(),
                s.lastSeen ? Text(model::IsoTime(*s.lastSeen)) : QString())},
    };
}

} // namespace service
