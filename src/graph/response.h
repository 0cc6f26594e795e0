#pragma once

#include "graph/geometry.h"
#include "model/channel_values.h"
#include "model/group_image.h"

#include <array>
#include <complex>
#include <cstdint>
#include <span>

// Magnitude response of the device's 96 kHz filters, one value per graph column, in the
// graph's level unit: 40 ln(m) / ln(101) (a true +12 dB shows as 11.97).
namespace graph {

inline constexpr int kCurveLength = 1063;                  // entry k belongs to column 41 + k
inline constexpr int kChannelSlots = model::kChannelCount; // Main, High, Mid, Low
inline constexpr int kBandSlots = model::kBandCount;       // bands 1-10 of each

using Curve = std::array<double, kCurveLength>;

// (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2)
struct BiquadSection {
    double a0 = 1, a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;
    bool isUnity() const { return a0 == 1 && a1 == 0 && a2 == 0 && b0 == 1 && b1 == 0 && b2 == 0; }
};

// A crossover is always four sections; unused ones are unity.
using Cascade = std::array<BiquadSection, 4>;

struct HandlePoint {
    int x = 0;
    int y = 0;
};

// Everything the graph draws from, for every channel: one array per filter and the handle
// position of every band. All zero until computed. Only the channels and bands the unit
// has get a slot: the window holds one of these, and every slot is memory it keeps dirty.
struct ResponseArrays {
    std::array<Curve, kChannelSlots> HpfCurves{};
    std::array<Curve, kChannelSlots> LpfCurves{};
    std::array<std::array<Curve, kBandSlots>, kChannelSlots> BandCurves{};
    std::array<std::array<HandlePoint, kBandSlots>, kChannelSlots> HandlePoints{};

    // High-pass + low-pass + the ten bands at a column.
    double totalAt(int channel, int column) const;
};

// Design of the filters (exposed for tests and the benchmarks).
Cascade DesignHpf(int freqIndex, int type);
Cascade DesignLpf(int freqIndex, int type);
// The section of a band: unity for a band at 0 dB or of a type code no band has. The one
// design of a band, which the curve, the fit and the export all take.
BiquadSection DesignBand(const model::Band& band);

// Writes the level of a cascade at every curve column into the array.
void EvaluateCascade(const Geometry& g, std::span<const BiquadSection> sections, Curve& out);

// Complex response at a frequency in Hz (evaluated at 96 kHz), from the same terms as the
// level curves: the magnitude of a section here and its level in EvaluateCascade never
// disagree. A cascade is the product of its sections, unity ones left out.
std::complex<double> SectionResponse(const BiquadSection& s, double hz);
std::complex<double> CascadeResponse(std::span<const BiquadSection> sections, double hz);

// True decibels, 20 log10 |H|, of a section at the curve columns first..last of the
// geometry, into out[0 ..]: the fit of file filters compares in dB, from the same terms as
// the level curves.
void SectionDecibels(const Geometry& g, const BiquadSection& s, int first, int last,
                     std::span<double> out);

namespace detail {
struct ColumnGrid;
}

// The same, one column at a time, for searches that give a candidate up at the first column
// where it is worse than the best so far. Valid while the geometry's grid is (on the thread
// that made it, until a grid of another geometry is asked for).
class SectionProbe {
public:
    SectionProbe(const Geometry& g, const BiquadSection& s);
    double decibelsAt(int column) const;

private:
    const detail::ColumnGrid* grid_;
    double A1_, A2_, B0_, B1_, B2_;
    bool unity_;
};

void ComputeHpfCurve(ResponseArrays& r, const Geometry& g, int freqIndex, int type, int channel);
void ComputeLpfCurve(ResponseArrays& r, const Geometry& g, int freqIndex, int type, int channel);
// The curve of a band from its frequency, type, gain and Q; also places its handle.
void ComputeBandCurve(ResponseArrays& r, const Geometry& g, const model::Band& setting, int channel,
                      int band);

// The band whose handle covers an image pixel: the square of 19 x 19 pixels centred on the
// handle's point. Bands are tried in order 0-9, so where handles overlap the lower band
// wins although the higher one is drawn on top. -1 when no handle is hit.
int HandleAt(const ResponseArrays& r, int channel, int x, int y);

// All twelve arrays and the ten handles of a channel from the image.
void ComputeChannel(ResponseArrays& r, const Geometry& g, const model::GroupImage& image,
                    int channel);

} // namespace graph
