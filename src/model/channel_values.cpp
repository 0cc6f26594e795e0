/*
 * Translates between the bytes of a group image and the typed values of a channel. Each read and
 * write goes through ReadCode or WriteCode with one of the field descriptors below, so byte
 * offsets and widths stay in the parameter map. Codes pass through unchecked in both directions,
 * and limits are applied only when a value is asked for its frequency, gain or Q. No state is kept
 * here: the image belongs to the caller, and writers touch only the bytes of their own fields.
 */
#include "model/channel_values.h"

#include "model/param_map.h"

#include <algorithm>
#include <cstddef>

namespace model {

namespace {

// Each descriptor is looked up by place and key while compiling. A constexpr reference must name
// an object of static storage, so the addresses taken further down stay valid for the whole run.
constexpr const ParamField& kBandFreq = Param(Place::Band, "freq");
constexpr const ParamField& kBandType = Param(Place::Band, "type");
constexpr const ParamField& kBandGain = Param(Place::Band, "gain");
constexpr const ParamField& kBandQ = Param(Place::Band, "q");
constexpr const ParamField& kHpfFreq = Param(Place::Filter, "hpf.freq");
constexpr const ParamField& kHpfType = Param(Place::Filter, "hpf.type");
constexpr const ParamField& kLpfFreq = Param(Place::Filter, "lpf.freq");
constexpr const ParamField& kLpfType = Param(Place::Filter, "lpf.type");
constexpr const ParamField& kMute = Param(Place::Strip, "mute");
constexpr const ParamField& kPolarity = Param(Place::Strip, "polarity");
constexpr const ParamField& kGain = Param(Place::Strip, "gain");
constexpr const ParamField& kDelay = Param(Place::Strip, "delay");
constexpr const ParamField& kBridge = Param(Place::Strip, "bridge");
constexpr const ParamField& kRecoup = Param(Place::Strip, "recoup");
constexpr const ParamField& kThreshold = Param(Place::Limiter, "limiter.threshold");
constexpr const ParamField& kAttack = Param(Place::Limiter, "limiter.attack");
constexpr const ParamField& kRelease = Param(Place::Limiter, "limiter.release");

// The index is clamped to the table, so a stored code beyond it cannot read outside the array:
// with QScale ending at 78, index 100 gives entry 78, and -1 gives entry 0.
template <std::size_t N> double Held(const std::array<double, N>& table, int index) {
    return table[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(N) - 1))];
}

// A field of the strip the channel has; one it lacks reads as 0 and is never written.
int StripCode(const GroupImage& image, int channel, const ParamField& f) {
    return f.ownedBy(channel) ? ReadCode(image, {&f, channel}) : 0;
}
void StoreStripCode(GroupImage& image, int channel, const ParamField& f, int code) {
    // Skipping a field the channel lacks keeps the 0 that StripCode reported for it from being
    // written over the byte stored there.
    if (f.ownedBy(channel))
        WriteCode(image, {&f, channel}, code);
}

Crossover ReadCrossover(const GroupImage& image, int channel, const ParamField& freq,
                        const ParamField& type) {
    return {ReadCode(image, {&freq, channel}),
            static_cast<CrossoverType>(ReadCode(image, {&type, channel}))};
}
void WriteCrossover(GroupImage& image, int channel, const ParamField& freq, const ParamField& type,
                    const Crossover& c) {
    WriteCode(image, {&freq, channel}, c.freqIndex);
    WriteCode(image, {&type, channel}, c.type);
}

} // namespace

std::optional<BandType> Band::knownType() const {
    if (type >= kBandTypeCount)
        return std::nullopt;
    return type;
}

double Band::freqHz() const {
    return Held(FreqScale, freqIndex);
}
double Band::gainDb() const {
    return Held(GainScale, gainIndex);
}
double Band::fieldQ() const {
    return Held(QScale, qIndex);
}
// The same index can land differently in the two tables: at 100, fieldQ gives QScale's last entry,
// 78, while curveQ gives entry 100 of CurveQScale.
double Band::curveQ() const {
    return Held(CurveQScale, qIndex);
}

double Crossover::freqHz() const {
    return Held(FreqScale, freqIndex);
}

Band ReadBand(const GroupImage& image, int channel, int band) {
    return BandOfBlock(image.block(BandBlock(channel, band)));
}

Band BandOfBlock(ConstParamBlock block) {
    // The values follow the member order of Band, type first, although the frequency byte precedes
    // the type byte in the block.
    return {static_cast<BandType>(ReadCode(block, kBandType)), ReadCode(block, kBandFreq),
            ReadCode(block, kBandGain), ReadCode(block, kBandQ)};
}

void WriteBand(GroupImage& image, int channel, int band, const Band& b) {
    // The block refers to the image's own bytes, so these writes land in the image. For High band
    // 0 it is block 18 + 3 + 0 = 21.
    const ParamBlock block = image.block(BandBlock(channel, band));
    WriteCode(block, kBandFreq, b.freqIndex);
    WriteCode(block, kBandType, b.type);
    WriteCode(block, kBandGain, b.gainIndex);
    WriteCode(block, kBandQ, b.qIndex);
}

Crossover ReadHpf(const GroupImage& image, int channel) {
    return ReadCrossover(image, channel, kHpfFreq, kHpfType);
}
Crossover ReadLpf(const GroupImage& image, int channel) {
    return ReadCrossover(image, channel, kLpfFreq, kLpfType);
}
void WriteHpf(GroupImage& image, int channel, const Crossover& c) {
    WriteCrossover(image, channel, kHpfFreq, kHpfType, c);
}
void WriteLpf(GroupImage& image, int channel, const Crossover& c) {
    WriteCrossover(image, channel, kLpfFreq, kLpfType, c);
}

Strip ReadStrip(const GroupImage& image, int channel) {
    // The order must match the members of Strip: all six are int, so two swapped entries would
    // still compile.
    return {StripCode(image, channel, kMute),   StripCode(image, channel, kPolarity),
            StripCode(image, channel, kGain),   StripCode(image, channel, kDelay),
            StripCode(image, channel, kBridge), StripCode(image, channel, kRecoup)};
}

void WriteStrip(GroupImage& image, int channel, const Strip& s) {
    StoreStripCode(image, channel, kMute, s.mute);
    StoreStripCode(image, channel, kPolarity, s.polarity);
    StoreStripCode(image, channel, kGain, s.gain);
    StoreStripCode(image, channel, kDelay, s.delay);
    StoreStripCode(image, channel, kBridge, s.bridge);
    StoreStripCode(image, channel, kRecoup, s.recoup);
}

// The channel must be an output, 1 to 3. Unlike the strip, no ownership is tested here, and Main
// has band 0 in block 2, the slot where an output keeps its limiter.
Limiter ReadLimiter(const GroupImage& image, int output) {
    return {ReadCode(image, {&kThreshold, output}), ReadCode(image, {&kAttack, output}),
            ReadCode(image, {&kRelease, output})};
}

void WriteLimiter(GroupImage& image, int output, const Limiter& l) {
    WriteCode(image, {&kThreshold, output}, l.threshold);
    WriteCode(image, {&kAttack, output}, l.attack);
    WriteCode(image, {&kRelease, output}, l.release);
}

} // namespace model
