/*
 * Turns unit statuses into terminal text: an aligned table, or the parts of a one-line message.
 * The wording comes from the model's functions, converted by Text, and the cell helpers put a
 * placeholder where a preset or a last-seen time is missing. Table and summary share these
 * helpers, so a temperature or a preset reads the same in both. Nothing is kept between calls.
 */
#include "unit_view.h"

#include "model/unit_status_text.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace ctl {

namespace {

const QString kUnknown = QStringLiteral("-");

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

QString TemperatureCell(const model::UnitStatus& s) {
    return Text(model::TemperatureText(s));
}

QString ThresholdCell(const model::UnitStatus& s) {
    return Text(model::ThresholdText(s));
}

QString AttenuationCell(const model::UnitStatus& s) {
    return Text(model::AttenuationText(s));
}

QString PresetCell(const model::UnitStatus& s) {
    return s.preset ? Text(model::PresetText(s)) : kUnknown;
}

QString LastSeenCell(const model::UnitStatus& s) {
    return s.lastSeen ? ctl::IsoTime(*s.lastSeen) : QStringLiteral("never");
}

} // namespace

QString StateWord(model::UnitState state) {
    return Text(model::StateWord(state));
}

QString EventWord(model::HealthEvent event) {
    return Text(model::EventWord(event));
}

QString IsoTime(std::chrono::system_clock::time_point t) {
    return Text(model::IsoTime(t));
}

QString UnitTable(const std::vector<model::UnitStatus>& units) {
    constexpr std::size_t kColumns = 9;
    using Row = std::array<QString, kColumns>;
    // The headings are a row like the others, so they count towards the widths, and an empty list
    // of units still prints them.
    std::vector<Row> rows{{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("BUS"),
                           QStringLiteral("STATE"), QStringLiteral("TEMP"),
                           QStringLiteral("THRESHOLD"), QStringLiteral("ATTEN"),
                           QStringLiteral("PRESET"), QStringLiteral("LAST SEEN")}};
    for (const model::UnitStatus& s : units)
        rows.push_back({QString::number(s.id), s.name.empty() ? kUnknown : Text(s.name),
                        Text(s.bus), ctl::StateWord(s.state), TemperatureCell(s), ThresholdCell(s),
                        AttenuationCell(s), PresetCell(s), LastSeenCell(s)});
    std::array<qsizetype, kColumns> width{};
    // Widths are in characters: with ids 7 and 112 the first column is 3 wide, and "ID" gets one
    // space of padding before the two that separate columns.
    for (const Row& r : rows)
        for (std::size_t c = 0; c < kColumns; ++c)
            width[c] = std::max(width[c], r[c].size());
    QString table;
    for (const Row& r : rows) {
        QString line;
        for (std::size_t c = 0; c < kColumns; ++c) {
            if (c > 0)
                line.append(QStringLiteral("  "));
            // The last column is not padded, so that lines do not end in spaces.
            line.append(c + 1 < kColumns ? r[c].leftJustified(width[c]) : r[c]);
        }
        table.append(line).append(QLatin1Char('\n'));
    }
    return table;
}

QString UnitWho(const model::UnitStatus& s) {
    QString who = QStringLiteral("unit %1").arg(s.id);
    if (!s.name.empty())
        who.append(QStringLiteral(" \"%1\"").arg(Text(s.name)));
    return who.append(QStringLiteral(" on ")).append(Text(s.bus));
}

QString UnitSummary(const model::UnitStatus& s) {
    // The ctl:: is needed: an unqualified call would also find model::StateWord through the
    // argument's type and be ambiguous.
    QStringList parts{ctl::StateWord(s.state)};
    // An offline unit's summary stops here, so readings still held in the status are not shown as
    // if they were current.
    if (!s.online) {
        parts << (s.lastSeen ? QStringLiteral("last seen ") + ctl::IsoTime(*s.lastSeen)
                             : QStringLiteral("never seen"));
        return parts.join(QStringLiteral(", "));
    }
    // The attenuation has no check of its own: it appears only together with a temperature.
    if (s.temperature) {
        QString t = TemperatureCell(s);
        if (s.thresholdCelsius)
            t.append(QStringLiteral(" (threshold %1)").arg(ThresholdCell(s)));
        parts << t << AttenuationCell(s);
    }
    if (s.preset)
        parts << QStringLiteral("preset ") + PresetCell(s);
    return parts.join(QStringLiteral(", "));
}

// Works on its own copy, so the caller's status keeps its time. Two statuses that differ only in
// lastSeen come out alike.
model::UnitStatus WithoutLastSeen(model::UnitStatus status) {
    status.lastSeen.reset();
    return status;
}

} // namespace ctl
