#pragma once

#include "model/group_image.h"

#include <string>

// A channel's bands in the text format REW and Equalizer APO read. Each band is written with
// the frequency and the cookbook Q of the response the unit makes of it, so that REW draws
// what the unit does: a peaking band's effective Q, a shelf's design frequency and the Q of
// its slope. Flat bands are written OFF.
namespace tuning {

std::string WriteFilterText(const model::GroupImage& image, int channel);

} // namespace tuning
