/*
 * Checks the curves drawn for crossovers and bands, and the handles on them, against known filter
 * behaviour and fixed pixel positions. The curve tests compute into a ResponseArrays, where each
 * crossover has an array per channel and each band one per channel and band, and then read columns
 * 42 to 713 through at(). Band settings go in as packed blocks built by bandBlock, so out-of-range
 * stored values can be tried too. Levels are in the graph's own unit, 40 * ln(magnitude) /
 * ln(101), in which +12 dB is about 11.97. The last tests hold the complex response against the
 * same level curves.
 */
#include "graph/response.h"
#include "model/defaults.h"
#include "model/filter_types.h"
#include "model/scales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace graph;

namespace {

const Geometry& G() {
    return DefaultGeometry();
}
constexpr int kFirst = 42;
constexpr int kLast = 713;

// Index 0 of a curve stands for column 41, so column 42 is index 1 and column 713 is index 672.
// The helpers below start at kFirst and so never look at index 0.
std::size_t at(int column) {
    return static_cast<std::size_t>(column - 41);
}

// make_unique value-initialises the object, so curves start at zero. The test of an unknown band
// type reads a curve that was never computed and relies on this.
std::unique_ptr<ResponseArrays> fresh() {
    return std::make_unique<ResponseArrays>();
}

// The band a block of these bytes holds.
model::Band bandBlock(int freq, int type, int gain, int q) {
    // Gain and Q are two bytes each, low byte first: gain index 300 becomes 44 and 1, and Q index
    // 65535 becomes 255 and 255. Frequency and type have one byte, so 255 is the largest value a
    // test can pass for them.
    const std::array<std::uint8_t, 8> bytes = {static_cast<std::uint8_t>(freq),
                                               static_cast<std::uint8_t>(type),
                                               static_cast<std::uint8_t>(gain & 0xFF),
                                               static_cast<std::uint8_t>(gain >> 8),
                                               120,
                                               0,
                                               static_cast<std::uint8_t>(q & 0xFF),
                                               static_cast<std::uint8_t>(q >> 8)};
    return model::BandOfBlock(bytes);
}

// A result of exactly 0.0 means that the curve is flat at every drawn column, which is how the
// tests recognise a bypassed filter or a band without gain.
double maxAbs(const Curve& c) {
    double m = 0;
    for (int x = kFirst; x <= kLast; ++x)
        m = std::max(m, std::abs(c[at(x)]));
    return m;
}

// Compares without a tolerance: a clamped input must run the very same arithmetic as the limit it
// is clamped to, so even the last bit has to agree.
bool sameColumns(const Curve& a, const Curve& b) {
    for (int x = kFirst; x <= kLast; ++x) {
        if (a[at(x)] != b[at(x)])
            return false;
    }
    return true;
}

int columnOf(double hz) {
    return FreqToX(G(), hz);
}

// The true +12 dB in the graph's unit.
const double kTwelveDb = 40 * std::log(std::pow(10.0, 12.0 / 20)) / std::log(101.0);

} // namespace

TEST(Response, FactoryChannelIsFlatWithHandlesOnRow86) {
    model::GroupImage img;
    model::Init_value(img);
    auto r = fresh();
    for (int c = 0; c < 4; ++c) {
        ComputeChannel(*r, G(), img, c);
        // The low-pass at index 240 is bypassed and every band is at 0 dB; only the 1 Hz
        // high-pass leaves a trace, far below one row.
        EXPECT_EQ(maxAbs(r->LpfCurves[static_cast<std::size_t>(c)]), 0.0);
        for (int x = kFirst; x <= kLast; ++x) {
            // An ASSERT stops at the first wrong column instead of reporting up to 672 of them.
            ASSERT_EQ(GainToY(G(), r->totalAt(c, x)), 86) << "channel " << c << " column " << x;
            EXPECT_LT(std::abs(r->totalAt(c, x)), 1e-3);
        }
    }
    // The handle columns of the ten factory bands, from band 0 to band 9. Only channel 0 is looked
    // at here.
    const int columns[] = {99, 124, 148, 172, 196, 221, 245, 269, 293, 318};
    for (int b = 0; b < 10; ++b) {
        EXPECT_EQ(r->HandlePoints[0][static_cast<std::size_t>(b)].x, columns[b]) << b;
        EXPECT_EQ(r->HandlePoints[0][static_cast<std::size_t>(b)].y, 86) << b;
    }
}

TEST(Response, HighPassAtIndexZeroIsDesignedAtOneHertz) {
    // At 1 Hz even the gentlest type costs less than a tenth of a unit at the left edge
    // (9.9 Hz) and nothing measurable from 20 Hz up.
    auto r = fresh();
    for (int type = 0; type < model::kCrossoverTypeCount; ++type) {
        // FreqScale[0] is 19.7 Hz, but index 0 is designed at 1 Hz instead, which makes the
        // high-pass practically absent from the graph.
        ComputeHpfCurve(*r, G(), 0, type, 1);
        EXPECT_LT(maxAbs(r->HpfCurves[1]), 0.1) << type;
        EXPECT_LT(std::abs(r->HpfCurves[1][at(101)]), 0.03) << type;
        EXPECT_LT(std::abs(r->HpfCurves[1][at(kLast)]), 1e-6) << type;
    }
}

TEST(Response, LowPassBypassAtTheTopOfTheScale) {
    auto r = fresh();
    for (int type = 0; type < model::kCrossoverTypeCount; ++type) {
        const bool bessel = model::FamilyOf(type) == model::FamilyBessel;
        for (int index = 240; index <= 243; ++index) {
            SCOPED_TRACE(testing::Message() << "type " << type << " index " << index);
            r->LpfCurves[2].fill(99); // must be overwritten at every column
            ComputeLpfCurve(*r, G(), index, type, 2);
            // Bessel is tested after its divisor: only index 243 (60 kHz) of the 12, 18 and
            // 24 dB types comes out above the bypass frequency.
            const bool bypassed = !bessel || (index == 243 && type != model::Bessel48);
            if (bypassed) {
                EXPECT_EQ(maxAbs(r->LpfCurves[2]), 0.0);
            } else {
                EXPECT_GT(maxAbs(r->LpfCurves[2]), 0.1);
            }
        }
    }
}

TEST(Response, BesselFortyEightAtTheTopStillRollsOff) {
    auto r = fresh();
    ComputeLpfCurve(*r, G(), 243, model::Bessel48, 0); // designed near 18.9 kHz
    const Curve& c = r->LpfCurves[0];
    EXPECT_GT(c[at(columnOf(1000))], -0.1);
    EXPECT_LT(c[at(kLast)], -1);
    // The loop ends one short of kLast because each step also reads column x + 1. Every column
    // from 18.9 kHz on must be strictly lower than the one before it.
    for (int x = columnOf(18900); x < kLast; ++x)
        EXPECT_GT(c[at(x)], c[at(x + 1)]) << x;
}

TEST(Response, PeakAtOneKilohertzFollowsTheCurveQ) {
    auto r = fresh();
    // Frequency index 136 is 1000 Hz and gain index 180 is +12 dB, the top of the gain scale.
    ComputeBandCurve(*r, G(), bandBlock(136, model::BandPeq, 180, 24), 0, 0);
    const Curve& c = r->BandCurves[0][0];
    // The end of the range is exclusive, hence the + 1 that brings column 713 into the search.
    const auto peak = std::max_element(c.begin() + at(kFirst), c.begin() + at(kLast) + 1);
    // Adding 41 undoes at() and turns the index back into a column.
    const int peakColumn = static_cast<int>(peak - c.begin()) + 41;
    EXPECT_LT(*peak, kTwelveDb);
    EXPECT_GT(*peak, kTwelveDb - 0.05);
    EXPECT_NEAR(peakColumn, columnOf(1000), 2);

    // Q index 24 is drawn with 5.0, not the displayed 1.414: far narrower than a band whose
    // curve Q is 1.4 (index 6).
    auto width = [](const Curve& k) {
        int n = 0;
        for (int x = kFirst; x <= kLast; ++x)
            n += k[at(x)] > kTwelveDb / 2;
        return n;
    };
    // Written to band 1, because c still refers to band 0 and its curve is measured next.
    ComputeBandCurve(*r, G(), bandBlock(136, model::BandPeq, 180, 6), 0, 1);
    const int narrow = width(c);
    const int wide = width(r->BandCurves[0][1]);
    EXPECT_GT(narrow, 5);
    // The two curve Qs are 5.0 and 1.4, a ratio of about 3.6; asking for a factor of 2.5 leaves
    // room for whole columns.
    EXPECT_LT(narrow * 2.5, wide);
}

TEST(Response, ZeroGainBandsAreExactlyFlat) {
    auto r = fresh();
    for (int type = 0; type < model::kBandTypeCount; ++type) {
        // Both ends of QScale and one index between them: without gain, no Q may leave a trace.
        for (int q : {0, 24, 78}) {
            // Filled with a value that is not zero, so that a flat result proves the array was
            // written and not merely left alone.
            r->BandCurves[3][4].fill(5);
            ComputeBandCurve(*r, G(), bandBlock(100, type, model::kGainIndexZero, q), 3, 4);
            EXPECT_EQ(maxAbs(r->BandCurves[3][4]), 0.0) << type << " " << q;
        }
    }
}

TEST(Response, ShelvesReachTheirGainFarFromTheCorner) {
    auto r = fresh();
    struct Row {
        int type;
        int column; // far on the shelf side
    };
    for (const Row row : {Row{model::BandLs6, kFirst}, Row{model::BandLs12, kFirst},
                          Row{model::BandHs6, kLast}, Row{model::BandHs12, kLast}}) {
        ComputeBandCurve(*r, G(), bandBlock(136, row.type, 180, 42), 0, 2);
        EXPECT_NEAR(r->BandCurves[0][2][at(row.column)], kTwelveDb, 0.05) << row.type;
        // At the opposite edge the shelf must have returned to 0. The tolerance is wider there
        // than on the shelf side, 0.3 against 0.05.
        const int other = row.column == kFirst ? kLast : kFirst;
        EXPECT_NEAR(r->BandCurves[0][2][at(other)], 0, 0.3) << row.type;
    }
}

TEST(Response, SteeperTypesAttenuateMore) {
    // Two octaves below a 1 kHz high-pass and two above a 1 kHz low-pass, per family.
    auto r = fresh();
    const int below = columnOf(250);
    const int above = columnOf(4000);
    for (int family = 0; family < model::kCrossoverFamilyCount; ++family) {
        // Starting from 0, the gentlest slope must already be more than 3 units down; each steeper
        // one must then lie more than 3 units below its predecessor. Levels are negative, so a
        // stronger filter gives a smaller number.
        double lastHp = 0, lastLp = 0;
        for (int slope = 0; slope < model::kCrossoverSlopeCount; ++slope) {
            const int type = model::CrossoverTypeOf(static_cast<model::CrossoverSlope>(slope),
                                                    static_cast<model::CrossoverFamily>(family));
            SCOPED_TRACE(type);
            ComputeHpfCurve(*r, G(), 136, type, 0);
            ComputeLpfCurve(*r, G(), 136, type, 0);
            const double hp = r->HpfCurves[0][at(below)];
            const double lp = r->LpfCurves[0][at(above)];
            EXPECT_LT(hp, lastHp - 3);
            EXPECT_LT(lp, lastLp - 3);
            // Pass band stays near 0.
            EXPECT_NEAR(r->HpfCurves[0][at(columnOf(16000))], 0, 0.5);
            EXPECT_NEAR(r->LpfCurves[0][at(columnOf(62.5))], 0, 0.5);
            lastHp = hp;
            lastLp = lp;
        }
    }
}

// A Linkwitz-Riley filter is two equal Butterworth filters in series, each 3 dB down at the
// corner, which makes 6 dB for each side of the crossover.
TEST(Response, LinkwitzRileyIsSixDownAtTheCrossover) {
    auto r = fresh();
    for (int type : {model::LinkwitzRiley24, model::LinkwitzRiley48}) {
        ComputeHpfCurve(*r, G(), 136, type, 0);
        ComputeLpfCurve(*r, G(), 136, type, 0);
        EXPECT_NEAR(r->HpfCurves[0][at(430)], -6, 0.6) << type;
        EXPECT_NEAR(r->LpfCurves[0][at(430)], -6, 0.6) << type;
    }
}

TEST(Response, OutOfRangeStoredValuesAreClamped) {
    auto r = fresh();
    // Runs compute with two values and tells whether the curve came out identical. The parameter
    // out refers to the array that compute writes, so the first result has to be copied before the
    // second run replaces it.
    auto same = [&](auto compute, const Curve& out, int a, int b) {
        compute(a);
        const Curve first = out;
        compute(b);
        return sameColumns(first, out);
    };
    // Type codes above the last (48 dB Bessel) behave as it; frequency indices above 243 as 243.
    for (int bad : {12, 40, 255}) {
        EXPECT_TRUE(same([&](int t) { ComputeHpfCurve(*r, G(), 150, t, 1); }, r->HpfCurves[1],
                         model::Bessel48, bad));
        EXPECT_TRUE(same([&](int t) { ComputeLpfCurve(*r, G(), 150, t, 1); }, r->LpfCurves[1],
                         model::Bessel48, bad));
    }
    for (int bad : {244, 255}) {
        EXPECT_TRUE(same([&](int f) { ComputeHpfCurve(*r, G(), f, model::Butterworth48, 1); },
                         r->HpfCurves[1], 243, bad));
        EXPECT_TRUE(same([&](int f) { ComputeLpfCurve(*r, G(), f, model::Bessel48, 1); },
                         r->LpfCurves[1], 243, bad));
        EXPECT_TRUE(same(
            [&](int f) { ComputeBandCurve(*r, G(), bandBlock(f, model::BandPeq, 150, 20), 1, 0); },
            r->BandCurves[1][0], 243, bad));
    }
    // The last band computed above had frequency index 255, so its handle must stand where index
    // 243, 21900 Hz, puts it.
    EXPECT_EQ(r->HandlePoints[1][0].x, 689);
    // Gain index above 180 is 180; Q index above the curve table is its last entry.
    EXPECT_TRUE(
        same([&](int g) { ComputeBandCurve(*r, G(), bandBlock(100, model::BandPeq, g, 20), 1, 0); },
             r->BandCurves[1][0], 180, 300));
    EXPECT_TRUE(same(
        [&](int q) { ComputeBandCurve(*r, G(), bandBlock(100, model::BandPeq, 150, q), 1, 0); },
        r->BandCurves[1][0], 179, 65535));
    // The handle follows the gain of the latest call, index 150, which is (150 - 120) * 0.2 = 6
    // dB; the clamped Q has no part in its height.
    EXPECT_EQ(r->HandlePoints[1][0].y, GainToY(G(), model::GainScale[150]));
}

TEST(Response, UnknownBandTypeKeepsTheArrayButMovesTheHandle) {
    auto r = fresh();
    ComputeBandCurve(*r, G(), bandBlock(136, model::BandPeq, 150, 20), 2, 7);
    // A copy, since the next call is given the same band and could change the array behind a
    // reference.
    const Curve before = r->BandCurves[2][7];
    // kBandTypeCount is the first code that names no type. Frequency and gain differ from the
    // first call, so the handle has to move, to gain index 60 or -12 dB, while the curve stays.
    ComputeBandCurve(*r, G(), bandBlock(50, model::kBandTypeCount, 60, 20), 2, 7);
    EXPECT_TRUE(sameColumns(before, r->BandCurves[2][7]));
    EXPECT_EQ(r->HandlePoints[2][7].x, FreqToX(G(), model::FreqScale[50]));
    EXPECT_EQ(r->HandlePoints[2][7].y, GainToY(G(), model::GainScale[60]));

    ComputeBandCurve(*r, G(), bandBlock(50, 200, 60, 20), 2, 8); // never computed: stays zero
    EXPECT_EQ(maxAbs(r->BandCurves[2][8]), 0.0);
}

TEST(Response, OnlyTheConcernedArrayChanges) {
    model::GroupImage img;
    model::Init_value(img);
    // Gain index 170 is (170 - 120) * 0.2 = +10 dB, on band 3 of one channel only.
    img.setValue(model::BandBlock(model::High, 3), model::band::Gain, 170);
    auto r = fresh();
    ComputeChannel(*r, G(), img, model::High);
    EXPECT_GT(maxAbs(r->BandCurves[1][3]), 1);
    EXPECT_EQ(maxAbs(r->BandCurves[0][3]), 0.0);
    EXPECT_EQ(maxAbs(r->BandCurves[1][2]), 0.0);
    // Index 1 is column 42. The other nine bands add exact zeros, so the total equals these three
    // terms. The comparison is exact and so depends on the order of addition, high-pass, low-pass,
    // then band.
    EXPECT_EQ(r->totalAt(1, 42), r->HpfCurves[1][1] + r->LpfCurves[1][1] + r->BandCurves[1][3][1]);
}

TEST(Response, HandleHitTestTakesTheLowerBandWithinNinePixels) {
    graph::ResponseArrays r;
    auto& points = r.HandlePoints[2];
    // Handles stand at 100, 150, 200 and so on; bands 3 and 4 are then moved close together so
    // that their boxes overlap.
    for (int b = 0; b < 10; ++b)
        points[static_cast<std::size_t>(b)] = {100 + 50 * b, 120};
    points[4] = {305, 120}; // 5 pixels beside band 3's handle at 250 + 50 = 300
    points[3] = {300, 120};
    EXPECT_EQ(graph::HandleAt(r, 2, 100, 120), 0);
    // 9 pixels off in both directions still hits, although the distance is about 12.7: the target
    // is a square, not a circle.
    EXPECT_EQ(graph::HandleAt(r, 2, 109, 129), 0);
    EXPECT_EQ(graph::HandleAt(r, 2, 91, 111), 0);
    EXPECT_EQ(graph::HandleAt(r, 2, 110, 120), -1) << "10 pixels off misses";
    EXPECT_EQ(graph::HandleAt(r, 2, 100, 110), -1);
    // Column 303 is 3 pixels from band 3 and only 2 from band 4, so the order of the bands decides
    // and not the distance. At 312 band 3 is 12 pixels away and band 4 takes the hit.
    EXPECT_EQ(graph::HandleAt(r, 2, 303, 120), 3) << "the overlap goes to the lower band";
    EXPECT_EQ(graph::HandleAt(r, 2, 312, 120), 4);
    EXPECT_EQ(graph::HandleAt(r, 1, 100, 120), -1) << "another channel's handles";
    // There is no channel 7; the answer is the same -1 as for a miss.
    EXPECT_EQ(graph::HandleAt(r, 7, 100, 120), -1);
}

// The complex response and the level curves come from the same terms: at every column the
// magnitude of the one is the other, for every crossover type and every band shape.
TEST(ComplexResponse, MagnitudeIsTheLevelCurve) {
    std::vector<std::pair<std::string, Cascade>> cascades;
    for (int type = 0; type < model::kCrossoverTypeCount; ++type) {
        cascades.emplace_back("high-pass " + std::to_string(type), DesignHpf(96, type));
        cascades.emplace_back("low-pass " + std::to_string(type), DesignLpf(170, type));
    }
    for (int type = 0; type < model::kBandTypeCount; ++type)
        cascades.emplace_back("band " + std::to_string(type),
                              Cascade{DesignBand(bandBlock(120, type, 40, 30))});
    for (const auto& [name, cascade] : cascades) {
        SCOPED_TRACE(name);
        Curve levels{};
        EvaluateCascade(G(), cascade, levels);
        for (int x = kFirst; x <= kLast; ++x) {
            const double m = std::abs(CascadeResponse(cascade, XToFreq(G(), x)));
            // Converts the magnitude to the graph's unit before comparing. A magnitude of 1 gives
            // 0, and 10^0.6, which is +12 dB, gives about 11.97.
            ASSERT_NEAR(40 * std::log(m) / std::log(101.0), levels[at(x)], 1e-9) << x;
        }
    }
}

// A second-order low-pass lags a quarter turn at its design frequency and a high-pass leads
// by one; a flat band and an unknown band type are unity.
TEST(ComplexResponse, PhaseAndUnitySections) {
    const double corner = model::FreqScale[136];
    const std::complex<double> lp = CascadeResponse(DesignLpf(136, model::Butterworth12), corner);
    const std::complex<double> hp = CascadeResponse(DesignHpf(136, model::Butterworth12), corner);
    EXPECT_NEAR(std::arg(lp), -std::numbers::pi / 2, 1e-4);
    EXPECT_NEAR(std::arg(hp), std::numbers::pi / 2, 1e-4);
    // Far below the corner the low-pass must let the signal through unchanged, here at 20 Hz
    // against 1000 Hz.
    EXPECT_NEAR(std::abs(CascadeResponse(DesignLpf(136, model::Butterworth12), 20)), 1, 1e-3);

    EXPECT_TRUE(DesignBand(bandBlock(136, model::BandPeq, model::kGainIndexZero, 20)).isUnity());
    // Gain index 170 would be +10 dB for a known type, so unity here comes from the type code
    // alone.
    EXPECT_TRUE(DesignBand(bandBlock(136, model::kBandTypeCount, 170, 20)).isUnity());
    EXPECT_FALSE(DesignBand(bandBlock(136, model::BandHs6, 170, 20)).isUnity());
    // A cascade without sections is an empty product, which is exactly 1.
    EXPECT_EQ(CascadeResponse(Cascade{}, 1000), std::complex<double>(1, 0));
}
