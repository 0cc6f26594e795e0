#pragma once

#include "model/group_image.h"

#include <optional>
#include <string>
#include <string_view>

// A channel's bands in the text format REW and Equalizer APO read. Each band is written with
// the frequency and the cookbook Q of the response the unit makes of it, so that REW draws
// what the unit does: a peaking band's effective Q, a shelf's design frequency and the Q of
// its slope. Flat bands are written OFF.
namespace tuning {

std::string WriteFilterText(const model::GroupImage& image, int channel);

// The design rate a file's "Notes:" line names as the export's own does ("... at 96 kHz"):
// 44100, 48000 or 96000, or nothing when no note names one.
std::optional<double> NamedDesignRate(std::string_view text);

} // namespace tuning
