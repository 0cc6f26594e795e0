#include "graph/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace graph;

TEST(Geometry, MarginsFollowTheWidth) {
    const Geometry& g = DefaultGeometry();
    EXPECT_EQ(g.W, 720);
    EXPECT_EQ(g.H, 250);
    EXPECT_EQ(g.L, 60);
    EXPECT_EQ(g.R, 33);
    EXPECT_EQ(g.firstColumn(), 42);
    EXPECT_EQ(g.lastColumn(), 713);
    const Geometry wide = Geometry::Make(1000, 300);
    EXPECT_EQ(wide.L, 85); // trunc(954 * 0.09)
    EXPECT_EQ(wide.R, 47); // trunc(954 * 0.05)
}

TEST(Geometry, FrequencyToColumn) {
    const Geometry& g = DefaultGeometry();
    const std::pair<double, int> rows[] = {
        {19.7, 99}, {20, 101}, {1000, 430}, {10000, 623}, {20000, 682}, {21900, 689},
    };
    for (auto [f, x] : rows)
        EXPECT_EQ(FreqToX(g, f), x) << f;
}

TEST(Geometry, LevelToRow) {
    const Geometry& g = DefaultGeometry();
    const std::pair<double, int> rows[] = {
        {15, 16},   {12, 30},   {0, 86},
        {-24, 199}, {-30, 228}, {18.5, 0}, // -0.49 truncates toward zero
    };
    for (auto [level, y] : rows)
        EXPECT_EQ(GainToY(g, level), y) << level;
    // The mappings do not clamp: far outside the image is outside the image.
    EXPECT_LT(GainToY(g, 19), 0);
    EXPECT_GT(GainToY(g, -35), 249);
    // Levels no picture can show still give a row, far outside it.
    EXPECT_LT(GainToY(g, 1e300), -1000);
    EXPECT_GT(GainToY(g, -HUGE_VAL), 1000);
    EXPECT_LT(GainToY(g, NAN), -1000);
    EXPECT_LT(FreqToX(g, 0), -1000);
}

TEST(Geometry, InverseMappings) {
    const Geometry& g = DefaultGeometry();
    EXPECT_NEAR(XToFreq(g, 42), 9.92, 0.01);
    EXPECT_NEAR(XToFreq(g, 713), 28913, 1);
    EXPECT_DOUBLE_EQ(XToFreq(g, 101), 20);
    EXPECT_NEAR(XToFreq(g, 682), 20000, 1e-9);
    EXPECT_NEAR(YToGain(g, 0), 18.40, 0.01);
    EXPECT_NEAR(YToGain(g, 249), -34.46, 0.01);
    EXPECT_DOUBLE_EQ(YToGain(g, 16), 15);
}

TEST(Geometry, ColumnRoundTripStaysWithinOneColumn) {
    // FreqToX truncates, so a column's own frequency may map back one column to the left.
    const Geometry& g = DefaultGeometry();
    int shifted = 0;
    for (int x = 42; x <= 713; ++x) {
        const int back = FreqToX(g, XToFreq(g, x));
        EXPECT_GE(back, x - 1) << x;
        EXPECT_LE(back, x) << x;
        shifted += back != x;
    }
    EXPECT_LT(shifted, 672);
}
