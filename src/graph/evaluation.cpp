/*
 * Tabulates frequency, cosine and sine per curve column, so curve evaluations look them up instead
 * of recomputing them.
 */
#include "graph/evaluation.h"

#include <cmath>
#include <numbers>

namespace graph::detail {

const ColumnGrid& GridFor(const Geometry& g) {
    thread_local ColumnGrid grid{Geometry{0, 0, 0, 0}, {}, {}, {}};
    if (grid.g.W != g.W || grid.g.H != g.H || grid.g.L != g.L || grid.g.R != g.R) {
        grid.g = g;
        const int span = g.W - 46 - g.L - g.R;
        // Columns past 1103 have no array entry.
        for (int x = g.firstColumn(); x <= g.lastColumn() && x - 41 < kCurveLength; ++x) {
            const auto k = static_cast<std::size_t>(x - 41);
            // At width 720 the span is 581: column 101 gives 20 Hz, column 682 20 kHz.
            const double fx = 20 * std::pow(10.0, 3.0 * (x - 41 - g.L) / span);
            const double w = 2 * std::numbers::pi * fx / kSampleRate;
            grid.hz[k] = fx;
            grid.cosw[k] = std::cos(w);
            grid.sinw[k] = std::sin(w);
        }
    }
    // A later call on this thread with another geometry overwrites this object.
    return grid;
}

} // namespace graph::detail
