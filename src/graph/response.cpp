#include "graph/response.h"

#include "graph/evaluation.h"

#include "model/block_map.h"
#include "model/filter_types.h"
#include "model/scales.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

namespace graph {

namespace {

// The device designs its filters with this decimal for 2 pi / 96000, not the exact value;
// the columns are evaluated with the exact one.
constexpr double kDesignAngle = 6.544985E-5;

// Damping d = 1 / (2Q) of each section; 0 marks an unused section.
struct SectionTable {
    std::array<double, 4> d;
    double divisor;
};

// By crossover type code.
constexpr std::array<SectionTable, model::kCrossoverTypeCount> kHpf = {{
    {{0.70422535, 0, 0, 0}, 1},
    {{1.0, 0, 0, 0}, 1},
    {{0.86206897, 0, 0, 0}, 1.2683112435},
    {{1.0, 0.5, 0, 0}, 1},
    {{1.0, 0.70422535211, 0, 0}, 1},
    {{0.756, 0.72463768, 0, 0}, 1.2854981442},
    {{0.92592593, 0.38167939, 0, 0}, 1},
    {{0.70422535211, 0.70422535211, 0, 0}, 1},
    {{0.96153846, 0.61728395, 0, 0}, 1.5006420029},
    {{0.98039126, 0.83333333, 0.55555556, 0.1953125}, 1},
    {{0.92592592593, 0.373134315, 0.92592592593, 0.373134315}, 1},
    {{0.98039216, 0.89285714, 0.70422535, 0.40650406}, 1.679120141},
}};

// The low-pass shares the high-pass dampings except for the first value of 48 dB Butterworth.
constexpr double kLpf48ButterworthFirst = 0.98039216;

// Bessel low-pass sections as (P, R): the factor R s^2 + P s + 1 of the analog denominator.
struct BesselTable {
    std::array<std::array<double, 2>, 4> pr;
    double divisor;
};

constexpr BesselTable kLpfBessel12 = {{{{1.0, 0.3333333333}, {0, 0}, {0, 0}, {0, 0}}},
                                      1.3616541287};
constexpr BesselTable kLpfBessel18 = {
    {{{0.5693712514, 0.154812441}, {0.430628846, 0}, {0, 0}, {0, 0}}}, 1.75567236868};
constexpr BesselTable kLpfBessel24 = {
    {{{0.369, 0.087858766}, {0.6278294896, 0.109408}, {0, 0}, {0, 0}}}, 2.1139176749};
constexpr BesselTable kLpfBessel48 = {{{{0.117235677, 0.02064747},
                                        {0.226516664, 0.0259273886},
                                        {0.3067559, 0.0294683265},
                                        {0.3494916166, 0.031272257}}},
                                      3.17961723751};

const BesselTable* besselLpf(int type) {
    switch (type) {
    case model::Bessel12:
        return &kLpfBessel12;
    case model::Bessel18:
        return &kLpfBessel18;
    case model::Bessel24:
        return &kLpfBessel24;
    case model::Bessel48:
        return &kLpfBessel48;
    default:
        return nullptr;
    }
}

// The 18 dB types start with a first-order section; the 18 dB Bessel low-pass is the
// exception, its sections come from the Bessel table.
bool isFirstOrderHpf(int type) {
    return model::SlopeOf(type) == model::Slope18;
}
bool isFirstOrderLpf(int type) {
    return model::SlopeOf(type) == model::Slope18 && model::FamilyOf(type) != model::FamilyBessel;
}

constexpr double kLowPassBypassHz = 20100.0;
constexpr double kLowPassTopHz = 60000.0;
constexpr double kHighPassBottomHz = 1.0;

int clampType(int type) {
    return std::clamp(type, 0, model::kCrossoverTypeCount - 1);
}
int clampFreq(int index) {
    return std::clamp(index, 0, model::kFreqIndexMax);
}

// Two neighbouring columns side by side: the divisions and the products of the sections go
// two at a time, each element exactly as a single column would compute it.
using ColumnPair = double __attribute__((vector_size(2 * sizeof(double))));

// The product of the sections' |numerator|^2 over the product of their |denominator|^2.
template <typename V>
V powerRatio(const detail::NormalSection* sections, std::size_t used, V c, V s) {
    V num = V{} + 1;
    V den = num;
    for (std::size_t i = 0; i < used; ++i) {
        const detail::TermParts<V> p = detail::Parts(sections[i], c, s);
        num *= detail::NumPower(p);
        den *= detail::DenPower(p);
    }
    return num / den;
}

} // namespace

double ResponseArrays::totalAt(int channel, int column) const {
    const auto c = static_cast<std::size_t>(channel);
    const auto k = static_cast<std::size_t>(column - 41);
    double sum = HpfCurves[c][k] + LpfCurves[c][k];
    for (int b = 0; b < model::kBandCount; ++b)
        sum += BandCurves[c][static_cast<std::size_t>(b)][k];
    return sum;
}

void EvaluateCascade(const Geometry& g, std::span<const BiquadSection> sections, Curve& out) {
    if (g.lastColumn() < g.firstColumn())
        return;
    const detail::ColumnGrid& grid = detail::GridFor(g);

    // The sections that do something; a unity section adds exactly 0 at every column.
    std::array<detail::NormalSection, 4> norm{};
    std::size_t used = 0;
    for (const auto& s : sections) {
        if (s.isUnity() || used == norm.size())
            continue;
        norm[used++] = detail::Normalise(s);
    }

    const auto from = static_cast<std::size_t>(g.firstColumn() - 41);
    const auto to = static_cast<std::size_t>(std::min(g.lastColumn(), kCurveLength - 1 + 41) - 41);
    if (used == 0) {
        std::fill(out.begin() + from, out.begin() + to + 1, 0.0);
        return;
    }
    // The level of a cascade is the sum of its sections' levels: one logarithm of the product
    // of their |H|^2. The products stay far inside the range of a double: over every design
    // of the scales a section's factor lies between about 1e-15 and 120, and four of them
    // between 1e-55 and 5000.
    double* ratio = out.data();
    std::size_t k = from;
    for (; k + 1 <= to; k += 2) {
        ColumnPair c;
        ColumnPair s;
        std::memcpy(&c, &grid.cosw[k], sizeof c);
        std::memcpy(&s, &grid.sinw[k], sizeof s);
        const ColumnPair r = powerRatio(norm.data(), used, c, s);
        std::memcpy(ratio + k, &r, sizeof r);
    }
    if (k == to)
        ratio[k] = powerRatio(norm.data(), used, grid.cosw[k], grid.sinw[k]);
    for (k = from; k <= to; ++k)
        ratio[k] = detail::LevelOfPower(ratio[k]);
}

std::complex<double> SectionResponse(const BiquadSection& s, double hz) {
    const double w = 2 * std::numbers::pi * hz / detail::kSampleRate;
    const detail::SectionTerms t = detail::Terms(detail::Normalise(s), std::cos(w), std::sin(w));
    return detail::Ratio(t);
}

std::complex<double> CascadeResponse(std::span<const BiquadSection> sections, double hz) {
    std::complex<double> h = 1;
    for (const auto& s : sections) {
        if (!s.isUnity())
            h *= SectionResponse(s, hz);
    }
    return h;
}

void SectionDecibels(const Geometry& g, const BiquadSection& s, int first, int last,
                     std::span<double> out) {
    const detail::ColumnGrid& grid = detail::GridFor(g);
    const detail::NormalSection n = detail::Normalise(s);
    const int from = std::max(first, g.firstColumn());
    const int to = std::min(
        {last, g.lastColumn(), kCurveLength - 1 + 41, first + static_cast<int>(out.size()) - 1});
    for (int x = from; x <= to; ++x) {
        const auto k = static_cast<std::size_t>(x - 41);
        const detail::SectionTerms t = detail::Terms(n, grid.cosw[k], grid.sinw[k]);
        out[static_cast<std::size_t>(x - first)] =
            10 * std::log10(std::norm(t.num) / std::norm(t.den));
    }
}

SectionProbe::SectionProbe(const Geometry& g, const BiquadSection& s)
    : grid_(&detail::GridFor(g)), unity_(s.isUnity()) {
    const detail::NormalSection n = detail::Normalise(s);
    A1_ = n.A1;
    A2_ = n.A2;
    B0_ = n.B0;
    B1_ = n.B1;
    B2_ = n.B2;
}

double SectionProbe::decibelsAt(int column) const {
    if (unity_)
        return 0;
    const detail::ColumnGrid& grid = *grid_;
    const auto k = static_cast<std::size_t>(column - 41);
    const detail::SectionTerms t =
        detail::Terms({A1_, A2_, B0_, B1_, B2_}, grid.cosw[k], grid.sinw[k]);
    return 10 * std::log10(std::norm(t.num) / std::norm(t.den));
}

Cascade DesignHpf(int freqIndex, int type) {
    type = clampType(type);
    freqIndex = clampFreq(freqIndex);
    const SectionTable& t = kHpf[static_cast<std::size_t>(type)];
    double fd =
        freqIndex == 0 ? kHighPassBottomHz : model::FreqScale[static_cast<std::size_t>(freqIndex)];
    fd /= t.divisor;

    const double w0 = fd * kDesignAngle;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double K = std::tan(w0 / 2);

    Cascade cascade{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double d = t.d[i];
        if (d == 0)
            continue;
        const double alpha = s * d;
        cascade[i] = {1 + alpha, -2 * c, 1 - alpha, (1 + c) / 2, -(1 + c), (1 + c) / 2};
    }
    if (isFirstOrderHpf(type)) {
        const double d = t.d[0];
        cascade[0] = {d * K + 1, d * K - 1, 0, 1, -1, 0};
    }
    return cascade;
}

Cascade DesignLpf(int freqIndex, int type) {
    type = clampType(type);
    freqIndex = clampFreq(freqIndex);
    double fd = freqIndex == model::kFreqIndexMax
                    ? kLowPassTopHz
                    : model::FreqScale[static_cast<std::size_t>(freqIndex)];

    Cascade cascade{};
    if (const BesselTable* b = besselLpf(type)) {
        fd /= b->divisor;
        if (fd >= kLowPassBypassHz)
            return cascade;
        const double K = std::tan(fd * kDesignAngle / 2);
        const double K2 = K * K;
        for (std::size_t i = 0; i < 4; ++i) {
            const double P = b->pr[i][0];
            const double R = b->pr[i][1];
            if (P == 0)
                continue;
            cascade[i] = {R + P * K + K2, 2 * K2 - 2 * R, R - P * K + K2, K2, 2 * K2, K2};
        }
        return cascade;
    }

    if (fd >= kLowPassBypassHz)
        return cascade;
    std::array<double, 4> d = kHpf[static_cast<std::size_t>(type)].d;
    if (type == model::Butterworth48)
        d[0] = kLpf48ButterworthFirst;

    const double w0 = fd * kDesignAngle;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double K = std::tan(w0 / 2);
    for (std::size_t i = 0; i < 4; ++i) {
        if (d[i] == 0)
            continue;
        const double alpha = s * d[i];
        cascade[i] = {1 + alpha, -2 * c, 1 - alpha, (1 - c) / 2, 1 - c, (1 - c) / 2};
    }
    if (isFirstOrderLpf(type))
        cascade[0] = {K + d[0], K - d[0], 0, K, K, 0};
    return cascade;
}

void ComputeHpfCurve(ResponseArrays& r, const Geometry& g, int freqIndex, int type, int channel) {
    const Cascade c = DesignHpf(freqIndex, type);
    EvaluateCascade(g, c, r.HpfCurves[static_cast<std::size_t>(channel)]);
}

void ComputeLpfCurve(ResponseArrays& r, const Geometry& g, int freqIndex, int type, int channel) {
    const Cascade c = DesignLpf(freqIndex, type);
    EvaluateCascade(g, c, r.LpfCurves[static_cast<std::size_t>(channel)]);
}

namespace {

BiquadSection peakSection(double f, double gain, double q) {
    const double bw = std::asinh(1 / (2 * q)) / 0.34657359;
    const double w0 = f * kDesignAngle;
    const double A = std::pow(10.0, gain / 40);
    const double s = std::sin(w0);
    const double alpha = s * std::sinh(0.69314718 * bw * w0 / s);
    const double c2 = -2 * std::cos(w0);
    return {1 + alpha / A, c2, 1 - alpha / A, 1 + alpha * A, c2, 1 - alpha * A};
}

struct ShelfShape {
    double factor;
    double slope;
    bool low;
};

BiquadSection shelfSection(const ShelfShape& sh, double f, double gain) {
    const double w0 = f * sh.factor * kDesignAngle;
    const double c = std::cos(w0);
    const double A = std::pow(10.0, gain / 40);
    const double alpha = (std::sin(w0) / 2) * std::sqrt((A + 1 / A) * (1 / sh.slope - 1) + 2);
    const double beta = 2 * std::sqrt(A) * alpha;
    if (sh.low) {
        return {(A + 1) + (A - 1) * c + beta,    -2 * ((A - 1) + (A + 1) * c),
                (A + 1) + (A - 1) * c - beta,    A * ((A + 1) - (A - 1) * c + beta),
                2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - beta)};
    }
    return {(A + 1) - (A - 1) * c + beta,     2 * ((A - 1) - (A + 1) * c),
            (A + 1) - (A - 1) * c - beta,     A * ((A + 1) + (A - 1) * c + beta),
            -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - beta)};
}

// What a band's design takes, each index held to its table; the type only when it is one
// of the enum, since a stored byte may hold any code.
struct BandValues {
    std::optional<model::BandType> type;
    double freq;
    double gain;
    double curveQ;
};

BandValues bandValues(const model::Band& band) {
    return {band.knownType(), band.freqHz(), band.gainDb(), band.curveQ()};
}

// At a gain other than 0 dB. Every type has its design here, without a default, so that a
// type added to the enum does not compile until it has one.
BiquadSection bandSection(model::BandType type, const BandValues& v) {
    switch (type) {
    case model::BandPeq:
        return peakSection(v.freq, v.gain, v.curveQ);
    case model::BandLs6:
        return shelfSection({2.0, 0.5, true}, v.freq, v.gain);
    case model::BandLs12:
        return shelfSection({1.2727272727, 1.3, true}, v.freq, v.gain);
    case model::BandHs6:
        return shelfSection({0.4545454546, 0.5, false}, v.freq, v.gain);
    case model::BandHs12:
        return shelfSection({0.76923076923, 1.3, false}, v.freq, v.gain);
    }
    // Not reached: only a type of the enum comes here.
    return {};
}

} // namespace

BiquadSection DesignBand(const model::Band& band) {
    const BandValues v = bandValues(band);
    if (!v.type || v.gain == 0)
        return {};
    return bandSection(*v.type, v);
}

void ComputeBandCurve(ResponseArrays& r, const Geometry& g, const model::Band& setting, int channel,
                      int band) {
    const BandValues v = bandValues(setting);
    const auto c = static_cast<std::size_t>(channel);
    const auto b = static_cast<std::size_t>(band);
    Curve& out = r.BandCurves[c][b];
    if (v.type) {
        if (v.gain == 0) {
            // A band at 0 dB is flat, whatever its shape.
            std::fill(out.begin(), out.end(), 0.0);
        } else {
            const BiquadSection s = bandSection(*v.type, v);
            EvaluateCascade(g, std::span<const BiquadSection>(&s, 1), out);
        }
    }
    r.HandlePoints[c][b] = {FreqToX(g, v.freq), GainToY(g, v.gain)};
}

void ComputeChannel(ResponseArrays& r, const Geometry& g, const model::GroupImage& image,
                    int channel) {
    const model::Crossover hpf = model::ReadHpf(image, channel);
    const model::Crossover lpf = model::ReadLpf(image, channel);
    ComputeHpfCurve(r, g, hpf.freqIndex, hpf.type, channel);
    ComputeLpfCurve(r, g, lpf.freqIndex, lpf.type, channel);
    for (int b = 0; b < model::kBandCount; ++b)
        ComputeBandCurve(r, g, model::ReadBand(image, channel, b), channel, b);
}

int HandleAt(const ResponseArrays& r, int channel, int x, int y) {
    if (channel < 0 || channel >= kChannelSlots)
        return -1;
    const auto& points = r.HandlePoints[static_cast<std::size_t>(channel)];
    for (int b = 0; b < model::kBandCount; ++b) {
        const HandlePoint& p = points[static_cast<std::size_t>(b)];
        if (p.x - 10 < x && x < p.x + 10 && p.y - 10 < y && y < p.y + 10)
            return b;
    }
    return -1;
}

} // namespace graph
