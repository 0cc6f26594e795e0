#pragma once

#include "graph/geometry.h"
#include "graph/response.h"
#include "model/group_image.h"

#include <complex>

// What the three outputs give together, as a microphone in front of the box would see it:
// the complex sum of the speakers the outputs drive. Each runs through the Main equaliser and
// crossovers, then its output's own, its polarity and delay, and its gain relative to the
// loudest speaker (which so contributes at factor 1). Muted outputs add nothing, and a stored
// mute or polarity byte other than 0 counts as on, as the buttons show it.
//
// The bridge mode (Main's strip byte 6) decides what the speakers are: a bridged pair drives
// one speaker at twice the voltage (+6.02 dB) through the settings of the output it takes its
// signal from, as the row pictures show.
//   0 "No BTL"                High, Mid, Low
//   1 "Low-mid BTL"           High; Low at +6.02 dB (Mid bridged to it)
//   2 "high-mid BTL"          High at +6.02 dB (Mid bridged to it); Low
//   3 "Low-mid BTL high=low"  Low at +6.02 dB (Mid bridged to it); the High amplifier
//                             carrying Low's signal through Low's settings
// A mode byte outside the four counts as "No BTL". The Main
// strip (input gain, polarity, delay) is common to all three and left out: it would move
// the whole sum, never change its shape. The limiters and the bass compensation are no
// linear filters and are not part of it either.
namespace graph {

// The sum at a frequency in Hz; 0 when every output is muted.
std::complex<double> SummedAt(const model::GroupImage& image, double hz);

// Level of the sum at every column the geometry draws, in the graph's level unit (a sum of
// exactly 0 is -infinity). False, and `out` untouched, when every output is muted: there is
// nothing to draw.
bool SummedResponse(const Geometry& g, const model::GroupImage& image, Curve& out);

} // namespace graph
