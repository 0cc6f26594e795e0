// What the panel's fields accept as typed, and where a typed value ends on its scale.
#include "editors/typed_value.h"

#include "model/field_values.h"
#include "model/scales.h"

#include <gtest/gtest.h>

using model::Coding;

// Accepted is an optional sign, digits with at most one point among or around them, and spaces at
// either end. At least one digit is needed, so "5." and ".5" pass while "." and "-" do not. The
// whole text must fit: "12-" is refused, not read as 12.
TEST(TypedNumber, OnlyPlainDecimalsInTheCLocale) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1000", 1000},
        {"-0.1", -0.1},
        {"5.", 5},
        {".5", 0.5},
        {" 12 ", 12},
        {"+3", 3},
        {"0012.50", 12.5},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e3", std::nullopt},
        {"1,5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"--1", std::nullopt},
        {"1 2", std::nullopt},
        {"12-", std::nullopt},
        {"\xd9\xa1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Optionals are compared, so a refused text must give no value at all; a 0 would fail.
        EXPECT_EQ(model::ParseTypedNumber(c.text), c.value);
    }
}

// A gain scale of 180 steps from -24 to 12 has 0.2 between entries, so -0.1 lies midway between
// 119 and 120, and the lower is expected. Text that is no number keeps the current index: "abc" at
// 136 stays at 136.
TEST(TypedNumber, ValidationClampsThenTakesTheNearestEntry) {
    struct Case {
        Coding kind;
        const char* text;
        int current;
        int index;
        const char* shown;
    };
    const Case cases[] = {
        {Coding::Freq, "30000", 50, 243, "21900"},
        {Coding::Freq, "10", 50, 0, "19.7"},
        {Coding::Freq, "20", 50, 0, "19.7"},
        {Coding::Freq, "abc", 136, 136, "1000"},
        {Coding::Gain, "-0.1", 0, 119, "-0.2"},
        {Coding::Gain, "99", 0, 180, "12"},
        {Coding::Gain, "-30", 90, 0, "-24"},
        {Coding::Q, "0.1", 5, 0, "0.267"},
        {Coding::Q, "5", 5, 46, "5.128"},
        // A stored index outside the scale is shown as the nearest end, and kept.
        {Coding::Gain, "", 65535, 65535, "12"},
        {Coding::Freq, "x", 250, 250, "21900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const editors::Validated v = editors::ValidateTyped(c.kind, c.text, c.current);
        EXPECT_EQ(v.index, c.index);
        EXPECT_EQ(v.text, c.shown);
    }
}

TEST(TypedNumber, CharacterSetsOfTheThreeKinds) {
    // 8 and 13 are backspace and carriage return; a filter that refused them would block
    // correcting and ending the entry.
    for (char32_t c : {U'0', U'9', U'.', char32_t{8}, char32_t{13}}) {
        EXPECT_TRUE(editors::AcceptsChar(Coding::Freq, c));
        EXPECT_TRUE(editors::AcceptsChar(Coding::Q, c));
        EXPECT_TRUE(editors::AcceptsChar(Coding::Gain, c));
    }
    EXPECT_TRUE(editors::AcceptsChar(Coding::Gain, U'-'));
    EXPECT_FALSE(editors::AcceptsChar(Coding::Freq, U'-'));
    EXPECT_FALSE(editors::AcceptsChar(Coding::Q, U'-'));
    // '+' and the space are refused here although ParseTypedNumber takes "+3" and " 12 ". 0x661 is
    // an Arabic digit one, so only ASCII digits count.
    for (char32_t c : {U'e', U',', U'+', U' ', U'\t', char32_t{0x661}})
        EXPECT_FALSE(editors::AcceptsChar(Coding::Gain, c));
}

TEST(TypedNumber, ArrowStepsStopAtTheBoundsAndPullBackFromAbove) {
    EXPECT_EQ(editors::StepIndex(Coding::Freq, 243, true), std::nullopt);
    EXPECT_EQ(editors::StepIndex(Coding::Freq, 0, false), std::nullopt);
    EXPECT_EQ(editors::StepIndex(Coding::Gain, 121, false), 120);
    EXPECT_EQ(editors::StepIndex(Coding::Q, 77, true), 78);
    // An index above the top goes to the top entry in either direction: 255 stepped down gives
    // 243, not 254 or 242.
    EXPECT_EQ(editors::StepIndex(Coding::Freq, 255, false), 243);
    EXPECT_EQ(editors::StepIndex(Coding::Gain, 65535, false), 180);
    EXPECT_EQ(editors::StepIndex(Coding::Gain, 65535, true), 180);
}
