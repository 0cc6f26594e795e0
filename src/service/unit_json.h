#pragma once

#include "model/unit_status.h"

#include <QJsonObject>

// A unit's status as one JSON object, written once for every reader of it: tq710ctl status
// and watch print it, the control service answers it.
namespace service {

// The fields id, name, bus, online, state, temperature, threshold, attenuation_db,
// preset {number, name} and last_seen; null where the unit has not told it (the name too
// when the unit has none).
QJsonObject UnitJson(const model::UnitStatus& status);

} // namespace service
