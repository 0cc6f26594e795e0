#pragma once

// Pixel geometry of the response graph and the mappings between frequency or level and
// pixels. The frequency axis spans three decades (20 Hz - 20 kHz) between two margins; the
// level axis runs from +15 at row 16 to -30 in the graph's level unit.
namespace graph {

struct Geometry {
    int W = 720;
    int H = 250;
    int L = 60; // left margin: trunc((W - 46) * 0.09)
    int R = 33; // right margin: trunc((W - 46) * 0.05)

    static Geometry Make(int width, int height);

    // Columns that carry the curve: 42 .. W - 7.
    int firstColumn() const { return 42; }
    int lastColumn() const { return W - 7; }
};

// The fixed geometry of the window: 720 x 250.
const Geometry& DefaultGeometry();

int FreqToX(const Geometry& g, double f);
double XToFreq(const Geometry& g, int x);
int GainToY(const Geometry& g, double level);
double YToGain(const Geometry& g, int y);

} // namespace graph
