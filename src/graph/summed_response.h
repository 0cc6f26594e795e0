#pragma once

#include "graph/geometry.h"
#include "graph/response.h"
#include "model/group_image.h"

#include <complex>

// What the three outputs give together, as a microphone in front of the box would see it:
// the complex sum of High, Mid and Low. Each output runs through the Main equaliser and
// crossovers, then its own, its polarity and delay, and its gain relative to the loudest
// sounding output (which so contributes at factor 1). Muted outputs add nothing. The Main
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
