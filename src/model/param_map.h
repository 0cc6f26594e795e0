#pragma once

#include "model/block_map.h"
#include "model/group_image.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

// Every value a channel keeps in the group image, each once: where it lies, how wide it is,
// how its code reads, which channels have it, and the names the undo menus and tq710ctl give
// it. The editors, the undo labels and the command line all take their fields from here, so
// a new field is one new row of kParamFields.
namespace model {

// The kind of block a field lives in, inside its channel.
enum class Place { Strip, Filter, Limiter, Band };

// How a field's stored code turns into a value.
enum class Coding {
    Freq,             // FreqScale index, typed in Hz
    Gain,             // GainScale index, typed in dB
    Q,                // QScale index
    StripGain,        // gain position, dB = position / 5 - 60
    StripDelay,       // delay position, ms = position x 0.0104
    LimiterThreshold, // code 0-20, threshold = code - 20 dB
    LimiterAttack,    // code into LimiterAttackMs
    LimiterRelease,   // code into LimiterReleaseMs
    BandType,         // BandType, "PEQ" ... "HS12"
    CrossoverType,    // CrossoverType, "12db-Bworth" ... "48db-Bessel"
    Bridge,           // index into BridgeModeTexts
    Switch,           // 0 off, anything else on
    Polarity,         // 0 "+", anything else "-"
};

// Channels as a set of bits, bit c for ChannelIndex c.
using ChannelSet = unsigned;
inline constexpr ChannelSet kMainOnly = 1u << Main;
inline constexpr ChannelSet kOutputs = (1u << High) | (1u << Mid) | (1u << Low);
inline constexpr ChannelSet kLowOnly = 1u << Low;
inline constexpr ChannelSet kAllChannels = kMainOnly | kOutputs;

struct ParamField {
    std::string_view key; // tq710ctl's name after "channel." ("hpf.freq"), or after "eqN."
    Place place;
    int offset; // of the first byte inside the block
    int width;  // 1 or 2 bytes; two bytes lie low byte first
    Coding coding;
    ChannelSet channels;
    std::string_view label;          // in the undo menus, after the channel (and band)
    std::string_view mainLabel = {}; // the Main input's own wording, where it differs

    constexpr bool ownedBy(int channel) const {
        return channel >= 0 && channel < kChannelCount && (channels & (1u << channel)) != 0;
    }
    constexpr bool covers(int byteOffset) const {
        return byteOffset >= offset && byteOffset < offset + width;
    }
    constexpr std::string_view labelOf(int channel) const {
        return channel == Main && !mainLabel.empty() ? mainLabel : label;
    }
};

// The order of the rows is the order tq710ctl lists and prints the fields in. The bands'
// spare bytes (band::Spare) are carried, not edited, and have no row.
inline constexpr auto kParamFields = std::to_array<ParamField>({
    // key, place, offset, width, coding, channels, label[, Main's label]
    {"gain", Place::Strip, strip::Gain, 2, Coding::StripGain, kAllChannels, "gain", "input gain"},
    {"delay", Place::Strip, strip::Delay, 2, Coding::StripDelay, kAllChannels, "delay"},
    {"polarity", Place::Strip, strip::Polarity, 1, Coding::Polarity, kAllChannels, "polarity"},
    {"mute", Place::Strip, strip::Mute, 1, Coding::Switch, kOutputs, "mute"},
    {"recoup", Place::Strip, strip::Recoup, 1, Coding::Switch, kLowOnly, "bass compensation"},
    {"bridge", Place::Strip, strip::Bridge, 1, Coding::Bridge, kMainOnly, "bridge mode"},
    {"hpf.freq", Place::Filter, filter::HpfFreq, 1, Coding::Freq, kAllChannels,
     "high-pass frequency"},
    {"hpf.type", Place::Filter, filter::HpfType, 1, Coding::CrossoverType, kAllChannels,
     "high-pass type"},
    {"lpf.freq", Place::Filter, filter::LpfFreq, 1, Coding::Freq, kAllChannels,
     "low-pass frequency"},
    {"lpf.type", Place::Filter, filter::LpfType, 1, Coding::CrossoverType, kAllChannels,
     "low-pass type"},
    {"limiter.threshold", Place::Limiter, limiter::Threshold, 1, Coding::LimiterThreshold, kOutputs,
     "limiter threshold"},
    {"limiter.attack", Place::Limiter, limiter::Attack, 1, Coding::LimiterAttack, kOutputs,
     "limiter attack"},
    {"limiter.release", Place::Limiter, limiter::Release, 1, Coding::LimiterRelease, kOutputs,
     "limiter release"},
    {"freq", Place::Band, band::Freq, 1, Coding::Freq, kAllChannels, "frequency"},
    {"type", Place::Band, band::Type, 1, Coding::BandType, kAllChannels, "type"},
    {"gain", Place::Band, band::Gain, 2, Coding::Gain, kAllChannels, "gain"},
    {"q", Place::Band, band::Q, 2, Coding::Q, kAllChannels, "Q"},
});

// The row of a field named in code, found while compiling: a name that is no row does not
// compile.
consteval const ParamField& Param(Place place, std::string_view key) {
    for (const ParamField& f : kParamFields)
        if (f.place == place && f.key == key)
            return f;
    throw "no such field in kParamFields";
}

// One field of one channel (and band).
struct ChannelField {
    const ParamField* field = nullptr;
    int channel = 0;
    int band = -1; // 0-9 for band fields

    int block() const; // block number in the image
    bool operator==(const ChannelField&) const = default;
};

// The fields a channel has: its own in the order of the rows, then those of band 1 to 10.
std::vector<ChannelField> FieldsOf(int channel);

// What a block of the image is: the channel owning it, the kind of block and, for a band
// block, the band. Nothing for blocks no field lives in (the slots behind a channel's tenth
// band, the trailer) and for numbers outside the image.
struct BlockPlace {
    int channel;
    Place place;
    int band; // -1 unless a band block
};
std::optional<BlockPlace> PlaceOfBlock(int block);

// The field laid over a byte of a kind of block (either byte of a two-byte field), or
// nullptr for a byte no field has. Every channel's blocks of a kind are laid out alike, so
// the answer may be a field the block's channel lacks; ownedBy tells.
const ParamField* FieldAt(Place place, int offset);

// The code a field stores, one byte or two, and storing one; a code wider than the field
// keeps its low byte or bytes.
int ReadCode(const GroupImage& image, const ChannelField& f);
void WriteCode(GroupImage& image, const ChannelField& f, int code);
// The same inside one block of the field's kind.
int ReadCode(ConstParamBlock block, const ParamField& f);
void WriteCode(ParamBlock block, const ParamField& f, int code);

// One value of an image, referred to: the field of a channel (and band) and the image it
// lies in. What an editor holds while it edits, in place of a pointer into the bytes.
class ValueRef {
public:
    ValueRef() = default;
    ValueRef(GroupImage& image, const ChannelField& field) : image_(&image), field_(field) {}

    explicit operator bool() const { return image_ != nullptr; }
    const ChannelField& field() const { return field_; }
    int block() const { return field_.block(); }

    // Only for a reference that refers to something.
    int code() const { return ReadCode(*image_, field_); }
    void store(int code) const { WriteCode(*image_, field_, code); }

    bool operator==(const ValueRef&) const = default;

private:
    GroupImage* image_ = nullptr;
    ChannelField field_;
};

} // namespace model
