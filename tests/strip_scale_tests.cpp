/*
 * Checks the conversions between strip positions and the gain in dB or delay in ms shown for them.
 * One test walks every position there and back and checks the label text; the other pins the ends
 * of the scales, the clamping and the rounding.
 */
#include "model/field_values.h"
#include "model/strip_scale.h"
#include "model/value_text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace model;

TEST(StripScale, GainAndDelayLandOnTheNearestDouble) {
    // Runs over the longer delay scale; the gain checks apply only up to position 325.
    for (int p = 0; p <= kDelayMax; ++p) {
        SCOPED_TRACE(p);
        if (p <= kOutputGainMax) {
            // Exact equality is meant: dividing by 5.0 gives the double nearest to the decimal, so
            // 299 gives the same -0.2 as the literal.
            EXPECT_EQ(StripGainDb(p), (p - 300) / 5.0);
            EXPECT_EQ(StripGainPosition(StripGainDb(p), kOutputGainMax), p);
            // Every label has at most one decimal: -0.2, never -0.200000000000003.
            const std::string text = GeneralText(StripGainDb(p));
            const auto point = text.find('.');
            // Size minus point counts the point and what follows it: "-0.2" gives 4 - 2 = 2, one
            // decimal.
            EXPECT_TRUE(point == std::string::npos || text.size() - point == 2) << text;
        }
        // The label's text reads back as the very number: 14.9656, not 14.965600000000001.
        EXPECT_EQ(ParseTypedNumber(GeneralText(StripDelayMs(p))), StripDelayMs(p));
        EXPECT_EQ(StripDelayPosition(StripDelayMs(p)), p);
    }
}

TEST(StripScale, EndsAndClamping) {
    EXPECT_EQ(StripGainMax(Main), kMainGainMax);
    // Outputs go 25 positions past 0 dB, which at 5 positions a dB is +5 dB; Main stops at 0 dB.
    EXPECT_EQ(StripGainMax(Low), kOutputGainMax);
    EXPECT_EQ(kMainGainMax, 300);
    EXPECT_EQ(kOutputGainMax, 325);
    EXPECT_EQ(kDelayMax, 1440);

    // The labels the window shows at the ends and one step in.
    EXPECT_EQ(GeneralText(StripGainDb(0)), "-60");
    EXPECT_EQ(GeneralText(StripGainDb(1)), "-59.8");
    EXPECT_EQ(GeneralText(StripGainDb(299)), "-0.2");
    EXPECT_EQ(GeneralText(StripGainDb(322)), "4.4");
    EXPECT_EQ(GeneralText(StripGainDb(kMainGainMax)), "0");
    EXPECT_EQ(GeneralText(StripGainDb(kOutputGainMax)), "5");
    EXPECT_EQ(GeneralText(StripDelayMs(1)), "0.0104");
    EXPECT_EQ(GeneralText(StripDelayMs(kDelayMax)), "14.976");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        int got;
        int expected;
    };
    // Values off the scale clamp to its ends, and NaN gives 0. Others round to the nearest
    // position: -3.05 dB is 300 - 15.25 = 284.75, so 285; 0.006 ms over a step of 0.0104 is about
    // 0.58, so 1.
    const Row rows[] = {
        {"gain below -60 dB", StripGainPosition(-80, kMainGainMax), 0},
        {"+5 dB on Main", StripGainPosition(5, kMainGainMax), kMainGainMax},
        {"+5 dB on an output", StripGainPosition(5, kOutputGainMax), kOutputGainMax},
        {"far above", StripGainPosition(1e300, kOutputGainMax), kOutputGainMax},
        {"gain NaN", StripGainPosition(nan, kOutputGainMax), 0},
        {"nearest gain step", StripGainPosition(-3.05, kMainGainMax), 285},
        {"negative delay", StripDelayPosition(-1), 0},
        {"delay past the end", StripDelayPosition(20), kDelayMax},
        {"nearest delay step down", StripDelayPosition(0.004), 0},
        {"nearest delay step up", StripDelayPosition(0.006), 1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.got, r.expected) << r.name;
}
