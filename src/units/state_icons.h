#pragma once

#include "model/unit_status.h"

#include <QColor>
#include <QIcon>

// How a state looks: a colour and an icon whose shape tells the state without its colour (a
// hollow circle with a cross when offline, a triangle when hot, a diamond when limiting, a
// filled circle when online). The state's word always goes with them.
namespace units {

QColor StateColor(model::UnitState state);
// Drawn anew on each call; keep it where it is used often.
QIcon StateIcon(model::UnitState state, int size = 16);

} // namespace units
