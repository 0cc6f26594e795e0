#include "graph/response.h"
#include "model/block_map.h"
#include "model/defaults.h"
#include "model/filter_types.h"
#include "model/scales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

// The rows the window draws for a large set of random channels, hashed: every crossover
// type as high-pass and as low-pass, every band shape, all four channels, stored values in
// and beyond their tables. A change to the response maths that moves a single pixel of a
// single curve changes the hash.
namespace {

using graph::ResponseArrays;

const graph::Geometry& G() {
    return graph::DefaultGeometry();
}

constexpr int kChannelsComputed = 7500;
// Per computed channel: high-pass, low-pass, the ten bands and the total the window draws.
constexpr int kCurvesPerChannel = 2 + model::kBandCount + 1;
constexpr int kTotalCurve = kCurvesPerChannel - 1;
constexpr std::uint32_t kSeed = 710;

// Raw outputs of the engine taken modulo a range: the same sequence with every standard
// library, unlike the distributions.
class Draw {
public:
    unsigned below(unsigned n) { return static_cast<unsigned>(engine_() % n); }
    bool oneIn(unsigned n) { return below(n) == 0; }

private:
    std::mt19937 engine_{kSeed};
};

// The level held as the window holds it before it takes the row (graph/view/curve.cpp).
int drawnRow(double level) {
    constexpr double kLevelLimit = 1e5;
    if (!(level > -kLevelLimit))
        level = -kLevelLimit;
    else if (level > kLevelLimit)
        level = kLevelLimit;
    return graph::GainToY(G(), level);
}

// Distance of a level from the nearest level where the row changes.
double distanceToRowBoundary(double level) {
    const double scale = G().H - 38;
    const double t = (15 - level) / 45 * scale + 16;
    return std::abs(t - std::round(t)) * 45 / scale;
}
constexpr double kBoundaryMargin = 1e-9;

class Fnv1a64 {
public:
    void add(int v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) {
            hash_ ^= (u >> shift) & 0xFFu;
            hash_ *= 0x100000001B3ull;
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

struct CurveColumn {
    int curve; // kCurvesPerChannel * computed channel + position (kTotalCurve the total)
    int column;
    double level; // as computed before the maths was made faster
    auto operator<=>(const CurveColumn& o) const {
        return curve != o.curve ? curve <=> o.curve : column <=> o.column;
    }
    bool operator==(const CurveColumn& o) const { return curve == o.curve && column == o.column; }
};

// Columns whose level lay within kBoundaryMargin of a row boundary before the maths was made
// faster: a rounding of the last bits may put them on the neighbouring row, so the hash
// leaves them out. Found by walk() below on the code of that time.
const std::vector<CurveColumn> kNearBoundary = {
    {86598, 654, -15.778301886488455}, // band 3 of walk step 6661, between rows 160 and 161
};

// The hash of the rows as drawn before the maths was made faster, kNearBoundary left out.
constexpr std::uint64_t kRowsHash = 0x95F8E45114B8ED75;

// Random settings of a channel's filter block and band blocks.
void randomChannel(Draw& d, model::GroupImage& img, int channel, std::array<int, 12>& hpfSeen,
                   std::array<int, 12>& lpfSeen, std::array<int, 5>& bandSeen) {
    auto filter = img.block(model::FilterBlock(channel));
    const unsigned hpfType = d.below(model::kCrossoverTypeCount);
    const unsigned lpfType = d.below(model::kCrossoverTypeCount);
    ++hpfSeen[hpfType];
    ++lpfSeen[lpfType];
    // The whole byte: indices past the scale's end are held to it.
    filter[model::filter::HpfFreq] = static_cast<std::uint8_t>(d.below(256));
    filter[model::filter::HpfType] = static_cast<std::uint8_t>(hpfType);
    filter[model::filter::LpfFreq] = static_cast<std::uint8_t>(d.below(256));
    filter[model::filter::LpfType] = static_cast<std::uint8_t>(lpfType);
    for (int b = 0; b < model::kBandCount; ++b) {
        auto band = img.block(model::BandBlock(channel, b));
        band[model::band::Freq] = static_cast<std::uint8_t>(d.below(256));
        // Now and then a code no band has: the array keeps what it had.
        const unsigned type =
            d.oneIn(64) ? model::kBandTypeCount + d.below(251) : d.below(model::kBandTypeCount);
        if (type < model::kBandTypeCount)
            ++bandSeen[type];
        band[model::band::Type] = static_cast<std::uint8_t>(type);
        const unsigned gain = d.oneIn(8)    ? model::kGainIndexZero
                              : d.oneIn(16) ? d.below(65536)
                                            : d.below(model::kGainCount);
        model::Set16(band, model::band::Gain, gain);
        const unsigned q = d.oneIn(16) ? d.below(65536) : d.below(model::kCurveQCount);
        model::Set16(band, model::band::Q, q);
    }
}

const graph::Curve& curveOf(const ResponseArrays& r, int channel, int position) {
    const auto c = static_cast<std::size_t>(channel);
    if (position == 0)
        return r.HpfCurves[c];
    if (position == 1)
        return r.LpfCurves[c];
    return r.BandCurves[c][static_cast<std::size_t>(position - 2)];
}

struct Walk {
    std::uint64_t hash = 0;
    std::vector<CurveColumn> nearBoundary; // found with the code under test
    std::vector<CurveColumn> skippedNow;   // kNearBoundary entries with the current level
    std::array<int, 12> hpfSeen{};
    std::array<int, 12> lpfSeen{};
    std::array<int, 5> bandSeen{};
    long long rows = 0;
};

Walk walk() {
    Walk w;
    Fnv1a64 fnv;
    Draw d;
    model::GroupImage img;
    model::Init_value(img);
    auto r = std::make_unique<ResponseArrays>();
    const int first = G().firstColumn();
    const int last = std::min(G().lastColumn(), 41 + graph::kCurveLength - 1);
    auto skip = kNearBoundary.begin();
    for (int i = 0; i < kChannelsComputed; ++i) {
        const int channel = i % 4;
        randomChannel(d, img, channel, w.hpfSeen, w.lpfSeen, w.bandSeen);
        graph::ComputeChannel(*r, G(), img, channel);
        for (int p = 0; p < kCurvesPerChannel; ++p) {
            const int curve = kCurvesPerChannel * i + p;
            for (int x = first; x <= last; ++x) {
                const double level =
                    p == kTotalCurve ? r->totalAt(channel, x)
                                     : curveOf(*r, channel, p)[static_cast<std::size_t>(x - 41)];
                if (distanceToRowBoundary(level) < kBoundaryMargin)
                    w.nearBoundary.push_back({curve, x, level});
                const CurveColumn here{curve, x, level};
                while (skip != kNearBoundary.end() && *skip < here)
                    ++skip;
                if (skip != kNearBoundary.end() && *skip == here) {
                    w.skippedNow.push_back(here);
                    continue;
                }
                fnv.add(drawnRow(level));
                ++w.rows;
            }
        }
    }
    w.hash = fnv.value();
    return w;
}

// The walk takes a while; both tests read the one result.
const Walk& walked() {
    static const Walk w = walk();
    return w;
}

std::string describe(const std::vector<CurveColumn>& list) {
    std::ostringstream out;
    out.precision(17);
    for (const CurveColumn& c : list)
        out << "    {" << c.curve << ", " << c.column << ", " << c.level << "},\n";
    return out.str();
}

} // namespace

TEST(GraphCurveHash, RowsAreThoseDrawnBeforeTheMathsWasMadeFaster) {
    const Walk& w = walked();

    // The walk reaches what it is meant to reach.
    for (int t = 0; t < model::kCrossoverTypeCount; ++t) {
        EXPECT_GT(w.hpfSeen[static_cast<std::size_t>(t)], 100) << "high-pass type " << t;
        EXPECT_GT(w.lpfSeen[static_cast<std::size_t>(t)], 100) << "low-pass type " << t;
    }
    for (int t = 0; t < model::kBandTypeCount; ++t)
        EXPECT_GT(w.bandSeen[static_cast<std::size_t>(t)], 1000) << "band type " << t;
    ASSERT_EQ(w.skippedNow.size(), kNearBoundary.size()) << "a recorded column was not reached";

    EXPECT_EQ(w.hash, kRowsHash) << std::hex << "rows hash 0x" << w.hash << std::dec << " over "
                                 << w.rows << " rows; columns within " << kBoundaryMargin
                                 << " of a row boundary now:\n"
                                 << describe(w.nearBoundary);
}

// The columns left out of the hash are still where they were: on the boundary, not moved.
TEST(GraphCurveHash, ColumnsLeftOutStayAtTheirLevel) {
    const Walk& w = walked();
    ASSERT_EQ(w.skippedNow.size(), kNearBoundary.size());
    for (std::size_t n = 0; n < kNearBoundary.size(); ++n) {
        const CurveColumn& was = kNearBoundary[n];
        EXPECT_NEAR(w.skippedNow[n].level, was.level, kBoundaryMargin)
            << "curve " << was.curve << " column " << was.column;
    }
}
