#include "graph/geometry.h"

#include <cmath>

namespace graph {

Geometry Geometry::Make(int width, int height) {
    Geometry g;
    g.W = width;
    g.H = height;
    g.L = static_cast<int>((width - 46) * 0.09);
    g.R = static_cast<int>((width - 46) * 0.05);
    return g;
}

const Geometry& DefaultGeometry() {
    static const Geometry g = Geometry::Make(720, 250);
    return g;
}

// Truncation toward zero throughout, as the device software draws.
int FreqToX(const Geometry& g, double f) {
    return static_cast<int>(std::log10(f / 20) * (g.W - 46 - g.L - g.R) / 3 + 41 + g.L);
}

double XToFreq(const Geometry& g, int x) {
    return 20 * std::pow(10.0, 3.0 * (x - 41 - g.L) / (g.W - 46 - g.L - g.R));
}

int GainToY(const Geometry& g, double level) {
    return static_cast<int>((15 - level) / 45 * (g.H - 38) + 16);
}

double YToGain(const Geometry& g, int y) {
    return 15 - 45.0 * (y - 16) / (g.H - 38);
}

} // namespace graph
