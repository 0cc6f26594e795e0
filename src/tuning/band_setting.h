#pragma once

#include "graph/response.h"
#include "model/filter_types.h"
#include "model/group_image.h"

#include <optional>

// What a band block and a crossover hold, as the indices the unit stores.
namespace tuning {

struct BandSetting {
    model::BandType type = model::BandPeq;
    int freqIndex = 0;   // FreqScale
    int gainIndex = 120; // GainScale; 120 is 0 dB
    int qIndex = 42;     // QScale, 0-78; a shelf keeps it but does not use it
    bool operator==(const BandSetting&) const = default;
};

struct CrossoverSetting {
    int freqIndex = 0;
    model::CrossoverType type = model::Butterworth12;
    bool operator==(const CrossoverSetting&) const = default;
};

// A band of the image; nullopt when its type byte is no band type.
std::optional<BandSetting> ReadBand(const model::GroupImage& image, int channel, int band);
// Writes frequency, type, gain and Q; the band's other bytes stay as they are.
void WriteBand(model::GroupImage& image, int channel, int band, const BandSetting& s);

CrossoverSetting ReadHpf(const model::GroupImage& image, int channel);
CrossoverSetting ReadLpf(const model::GroupImage& image, int channel);
void WriteHpf(model::GroupImage& image, int channel, const CrossoverSetting& s);
void WriteLpf(model::GroupImage& image, int channel, const CrossoverSetting& s);

// The section the unit makes of a band, designed by the graph's own code.
graph::BiquadSection DesignSetting(const BandSetting& s);

// The cookbook Q of a peaking band whose response is the unit's band exactly (at the unit's
// rate): the unit's bandwidth formula differs from the cookbook one, so this is neither the
// Q the field shows nor the one the curve is designed with.
double EffectiveQ(const BandSetting& s);

} // namespace tuning
