#pragma once

#include "model/unit_status.h"

#include <QString>

#include <chrono>
#include <vector>

// A unit's status as status and watch print it: a row of the table, a line of a change (its
// JSON object is service::UnitJson, which the control service answers too). Written once, so
// that both commands show a unit alike.
namespace ctl {

// model::StateWord, model::EventWord and model::IsoTime as QString.
QString StateWord(model::UnitState state);
QString EventWord(model::HealthEvent event);
QString IsoTime(std::chrono::system_clock::time_point t);

// The table of units, a header line and a row each, columns as wide as their widest cell.
QString UnitTable(const std::vector<model::UnitStatus>& units);

// "unit 2 \"Stage left\" on ./bus": who the line is about.
QString UnitWho(const model::UnitStatus& status);
// "online, 42 °C (threshold 60 °C), 0 dB, preset 3 \"Evening\"", or "offline, last seen ...".
QString UnitSummary(const model::UnitStatus& status);

// The status as a change is compared: what the unit told, not when it last told it.
model::UnitStatus WithoutLastSeen(model::UnitStatus status);

} // namespace ctl
