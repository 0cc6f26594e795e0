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

namespace {

// Truncation toward zero, as the device software draws. Values far outside any picture
// (a level of thousands of units from a broken stored value) are held well outside it
// instead of overflowing the conversion.
int truncToInt(double v) {
    constexpr double kFar = 1e6;
    if (!(v > -kFar))
        return static_cast<int>(-kFar);
    if (v > kFar)
        return static_cast<int>(kFar);
    return static_cast<int>(v);
}

} // namespace

int FreqToX(const Geometry& g, double f) {
    return truncToInt(std::log10(f / 20) * (g.W - 46 - g.L - g.R) / 3 + 41 + g.L);
}

double XToFreq(const Geometry& g, int x) {
    return 20 * std::pow(10.0, 3.0 * (x - 41 - g.L) / (g.W - 46 - g.L - g.R));
}

int GainToY(const Geometry& g, double level) {
    return truncToInt((15 - level) / 45 * (g.H - 38) + 16);
}

double YToGain(const Geometry& g, int y) {
    return 15 - 45.0 * (y - 16) / (g.H - 38);
}

} // namespace graph
