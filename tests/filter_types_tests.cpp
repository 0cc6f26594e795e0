/*
 * Checks that the text tables for band and crossover types agree with the numeric codes that index
 * them. Both tables first pass a shared test for empty or repeated entries. The crossover codes
 * are then taken apart into slope and family, put together again, and compared with a text built
 * from those two parts.
 */
#include "model/filter_types.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace model;

namespace {

// A table with fewer texts than entries leaves the rest empty; a copied line repeats one.
template <std::size_t N> void expectFilledAndDistinct(const std::array<std::string_view, N>& t) {
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_FALSE(t[i].empty()) << "entry " << i;
        EXPECT_TRUE(seen.insert(t[i]).second) << "entry " << i << " repeats " << t[i];
    }
}

} // namespace

TEST(FilterTypes, BandTypeTexts) {
    EXPECT_EQ(kBandTypeCount, 5);
    expectFilledAndDistinct(BandTypeTexts);
    const std::pair<BandType, std::string_view> rows[] = {
        {BandPeq, "PEQ"}, {BandLs6, "LS6"},   {BandLs12, "LS12"},
        {BandHs6, "HS6"}, {BandHs12, "HS12"},
    };
    // The enumerator itself is the index, so reordering either the enum or the table fails here.
    for (auto [type, text] : rows)
        EXPECT_EQ(BandTypeTexts[type], text) << int{type};
}

TEST(FilterTypes, CrossoverCodesAreThreeTimesSlopePlusFamily) {
    EXPECT_EQ(kCrossoverTypeCount, kCrossoverSlopeCount * kCrossoverFamilyCount);
    EXPECT_EQ(kCrossoverTypeCount, 12);
    expectFilledAndDistinct(CrossoverTypeTexts);
    EXPECT_EQ(CrossoverTypeTexts.front(), "12db-Bworth");
    EXPECT_EQ(CrossoverTypeTexts.back(), "48db-Bessel");

    const char* const familyText[] = {"Bworth", "LR", "Bessel"};
    for (int code = 0; code < kCrossoverTypeCount; ++code) {
        SCOPED_TRACE(code);
        const CrossoverSlope slope = SlopeOf(code);
        const CrossoverFamily family = FamilyOf(code);
        EXPECT_EQ(CrossoverTypeOf(slope, family), code);
        // For the last code, 11 = 3 * 3 + 2, slope 3 is 48 dB and family 2 is Bessel, giving
        // "48db-Bessel".
        EXPECT_EQ(CrossoverTypeTexts[static_cast<std::size_t>(code)],
                  std::to_string(SlopeDbPerOctave(slope)) + "db-" + familyText[family]);
    }

    struct Row {
        CrossoverType type;
        int slopeDb;
        CrossoverFamily family;
    };
    // The loop above works on bare numbers; these rows tie the named enumerators to their slope
    // and family.
    const Row rows[] = {
        {Butterworth12, 12, FamilyButterworth}, {LinkwitzRiley12, 12, FamilyLinkwitzRiley},
        {Bessel18, 18, FamilyBessel},           {LinkwitzRiley24, 24, FamilyLinkwitzRiley},
        {Butterworth48, 48, FamilyButterworth}, {Bessel48, 48, FamilyBessel},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(CrossoverTypeTexts[r.type]);
        EXPECT_EQ(SlopeDbPerOctave(SlopeOf(r.type)), r.slopeDb);
        EXPECT_EQ(FamilyOf(r.type), r.family);
    }
}
