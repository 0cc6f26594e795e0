#pragma once

#include "model/filter_types.h"
#include "model/group_image.h"
#include "model/scales.h"

#include <optional>

// A channel's values as types, read from and written to the image through the parameter
// map. Each holds its codes exactly as stored, whatever they are, so that writing back what
// was read changes no byte; what a code stands for is asked of the value, which holds an
// index beyond its table to the table's end as the fields and the curves do.
namespace model {

// An equaliser band. Its spare bytes are no value and are left as they are.
struct Band {
    BandType type = BandPeq; // any stored code; knownType tells
    int freqIndex = 0;       // FreqScale
    int gainIndex = kGainIndexZero;
    int qIndex = 42; // QScale for the field, CurveQScale for the curve
    bool operator==(const Band&) const = default;

    // The type, when the code is one.
    std::optional<BandType> knownType() const;
    double freqHz() const;
    double gainDb() const;
    // The Q the field shows: QScale, indices above 78 held to its last entry.
    double fieldQ() const;
    // The Q the band's curve is designed with: CurveQScale, indices above 179 held to its
    // last entry. Every evaluation of a band (the curve, the fit, the export) uses this one.
    double curveQ() const;
};

// A high-pass or low-pass filter.
struct Crossover {
    int freqIndex = 0;
    CrossoverType type = Butterworth12; // any stored code
    bool operator==(const Crossover&) const = default;

    double freqHz() const;
};

// The strip of an output, or of the Main input, which has no mute but a bridge mode, and
// of which only Low has a bass compensation switch. A value the channel lacks reads as 0
// and is not written.
struct Strip {
    int mute = 0;
    int polarity = 0;
    int gain = 0;  // gain position, model/strip_scale.h
    int delay = 0; // delay position
    int bridge = 0;
    int recoup = 0;
    bool operator==(const Strip&) const = default;

    bool muted() const { return mute != 0; }
    bool inverted() const { return polarity != 0; }
    bool recouped() const { return recoup != 0; }
};

// The limiter of an output: the codes of its three lists.
struct Limiter {
    int threshold = 0;
    int attack = 0;
    int release = 0;
    bool operator==(const Limiter&) const = default;
};

// band 0-9 of a channel.
Band ReadBand(const GroupImage& image, int channel, int band);
void WriteBand(GroupImage& image, int channel, int band, const Band& b);
// The band a band block holds, for code that is handed the block.
Band BandOfBlock(ConstParamBlock block);

Crossover ReadHpf(const GroupImage& image, int channel);
Crossover ReadLpf(const GroupImage& image, int channel);
void WriteHpf(GroupImage& image, int channel, const Crossover& c);
void WriteLpf(GroupImage& image, int channel, const Crossover& c);

Strip ReadStrip(const GroupImage& image, int channel);
void WriteStrip(GroupImage& image, int channel, const Strip& s);

// Outputs only.
Limiter ReadLimiter(const GroupImage& image, int output);
void WriteLimiter(GroupImage& image, int output, const Limiter& l);

} // namespace model
