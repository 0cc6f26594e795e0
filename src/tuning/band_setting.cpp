/*
 * Converts bands and the two crossover sides between the bytes of a group image's blocks and
 * settings held as indices. Reading brings indices into range, while writing narrows them as
 * given, so a caller must hand in valid ones. A band can also be designed without an image: its
 * fields go into a block of their own, graph::DesignBand makes the section, and EffectiveQ works
 * back from that section to a Q.
 */
#include "tuning/band_setting.h"

#include "model/block_map.h"
#include "model/scales.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tuning {

namespace {

// A code past the last type becomes the last type, so writing back what was read can change such a
// byte.
model::CrossoverType CrossoverTypeByte(std::uint8_t code) {
    return static_cast<model::CrossoverType>(std::min<int>(code, model::kCrossoverTypeCount - 1));
}

int FreqIndexByte(std::uint8_t index) {
    return std::min<int>(index, model::kFreqIndexMax);
}

} // namespace

std::optional<BandSetting> ReadBand(const model::GroupImage& image, int channel, int band) {
    const model::ConstParamBlock b = image.block(model::BandBlock(channel, band));
    // Tested before the cast, so no value outside the band types gets into the enum; the indices
    // below are clamped instead of refused.
    if (b[model::band::Type] >= model::kBandTypeCount)
        return std::nullopt;
    BandSetting s;
    s.type = static_cast<model::BandType>(b[model::band::Type]);
    s.freqIndex = FreqIndexByte(b[model::band::Freq]);
    s.gainIndex = std::min<int>(model::Get16(b, model::band::Gain), model::kGainIndexMax);
    s.qIndex = std::min<int>(model::Get16(b, model::band::Q), model::kQIndexMax);
    return s;
}

void WriteBand(model::GroupImage& image, int channel, int band, const BandSetting& s) {
    const model::ParamBlock b = image.block(model::BandBlock(channel, band));
    // The casts check nothing: a freqIndex of 256 would be stored as 0.
    b[model::band::Freq] = static_cast<std::uint8_t>(s.freqIndex);
    b[model::band::Type] = static_cast<std::uint8_t>(s.type);
    model::Set16(b, model::band::Gain, static_cast<unsigned>(s.gainIndex));
    model::Set16(b, model::band::Q, static_cast<unsigned>(s.qIndex));
}

CrossoverSetting ReadHpf(const model::GroupImage& image, int channel) {
    const model::ConstParamBlock b = image.block(model::FilterBlock(channel));
    return {FreqIndexByte(b[model::filter::HpfFreq]), CrossoverTypeByte(b[model::filter::HpfType])};
}

CrossoverSetting ReadLpf(const model::GroupImage& image, int channel) {
    const model::ConstParamBlock b = image.block(model::FilterBlock(channel));
    return {FreqIndexByte(b[model::filter::LpfFreq]), CrossoverTypeByte(b[model::filter::LpfType])};
}

void WriteHpf(model::GroupImage& image, int channel, const CrossoverSetting& s) {
    const model::ParamBlock b = image.block(model::FilterBlock(channel));
    b[model::filter::HpfFreq] = static_cast<std::uint8_t>(s.freqIndex);
    b[model::filter::HpfType] = static_cast<std::uint8_t>(s.type);
}

void WriteLpf(model::GroupImage& image, int channel, const CrossoverSetting& s) {
    const model::ParamBlock b = image.block(model::FilterBlock(channel));
    b[model::filter::LpfFreq] = static_cast<std::uint8_t>(s.freqIndex);
    b[model::filter::LpfType] = static_cast<std::uint8_t>(s.type);
}

graph::BiquadSection DesignSetting(const BandSetting& s) {
    std::array<std::uint8_t, model::kBlockSize> bytes{};
    // The view writes into bytes; whatever else a band block holds stays zero here.
    const model::ParamBlock b(bytes);
    b[model::band::Freq] = static_cast<std::uint8_t>(s.freqIndex);
    b[model::band::Type] = static_cast<std::uint8_t>(s.type);
    model::Set16(b, model::band::Gain, static_cast<unsigned>(s.gainIndex));
    model::Set16(b, model::band::Q, static_cast<unsigned>(s.qIndex));
    return graph::DesignBand(b);
}

double EffectiveQ(const BandSetting& s) {
    if (s.type != model::BandPeq)
        return 0;
    // The bandwidth does not depend on the gain, but a flat band is designed as unity: take
    // the section of the same band at +1 dB.
    BandSetting at = s;
    at.gainIndex = model::kGainIndexZero + 5;
    const graph::BiquadSection q = DesignSetting(at);
    // a0 = 1 + alpha / A and a1 = -2 cos w0 of the cookbook peaking section.
    const double A = std::pow(10.0, model::GainScale[static_cast<std::size_t>(at.gainIndex)] / 40);
    // Both relations solved backwards: a0 = 1.1 and a1 = -1.6 give alpha of about 0.1059 and a
    // cosine of 0.8.
    const double alpha = A * (q.a0 - 1);
    const double c = -q.a1 / 2;
    // Q = sin w0 / (2 alpha), so those numbers give 0.6 / 0.2119, about 2.83. The max keeps a
    // cosine rounded just past 1 from putting a negative number under the root.
    return std::sqrt(std::max(0.0, 1 - c * c)) / (2 * alpha);
}

} // namespace tuning
