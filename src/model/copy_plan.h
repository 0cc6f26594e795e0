#pragma once

#include "model/group_image.h"
#include "model/param_map.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a copy of settings from one unit to others takes, and what it would change: the
// sections of a working group as the fields are named ("high.eq", "mid.crossover",
// "low.strip", "high.limiter", "bridge"), the image a target is to hold (the source's bytes
// for the copied fields, its own for the rest), the blocks that carries, and each field that
// differs, as the window and tq710ctl name it ("high.eq3.gain -3.0 dB → -4.5 dB").
namespace model {

// "main", "high", "mid", "low": the channels' names in ChannelIndex order.
std::string_view ChannelName(int channel);
std::optional<int> ChannelOfName(std::string_view name);
// A field as the window and the command line name it: "main.eq3.freq", "high.mute".
std::string FieldName(const ChannelField& f);

enum class SectionKind { Eq, Crossover, Strip, Limiter, Bridge };

// One section of a working group. The bridge mode is the amplifier's wiring: it lives in the
// Main input's strip but is a section of its own, which a copy of "main.strip" leaves alone.
struct Section {
    SectionKind kind = SectionKind::Eq;
    int channel = Main; // Main for the bridge mode

    bool operator==(const Section&) const = default;
};

// Every section, in the order they are listed: each channel's eq, crossover, strip (and an
// output's limiter), then the bridge mode.
std::vector<Section> AllSections();
std::string SectionName(const Section& s); // "high.eq", "bridge"
std::optional<Section> ParseSection(std::string_view name);
// "main.eq, main.crossover, …, bridge": for a message that lists them.
std::string SectionNamesText();

// A comma-separated list of sections ("high.eq,mid.crossover"), each once; what was wrong
// (an unknown name, one named twice, none at all) otherwise, with the valid names.
struct SectionList {
    std::vector<Section> sections;
    std::string error; // empty when sound
};
SectionList ParseSections(std::string_view list);

// What a copy takes: the whole working group, or the sections named.
struct CopyScope {
    bool whole = true;
    std::vector<Section> sections;

    static CopyScope Whole() { return {}; }
    static CopyScope Of(std::vector<Section> s) { return {false, std::move(s)}; }
};
std::string ScopeText(const CopyScope& scope); // "the whole working group", "high.eq, bridge"

// Whether a byte of the image is copied: every byte for the whole group; for sections the
// bytes of their fields (a band's spare bytes with its band). Never one of the trailer.
bool Copies(const CopyScope& scope, int byteOffset);

// The image a target is to hold: the source's bytes where the scope copies, the target's own
// elsewhere. The whole group is the source's, trailer and all.
GroupImage Blend(const GroupImage& source, const GroupImage& target, const CopyScope& scope);

// The channel blocks (0-74) that differ between what a target holds and what it is to hold,
// lowest first: what a copy of sections writes, and what is written again when a read-back
// shows them otherwise. Never a trailer block.
std::vector<int> DifferingBlocks(const GroupImage& holds, const GroupImage& wanted);

// Blocks as the fields they hold are named, in the order given, joined by ", ": a band is
// "mid.eq3", a run of bands "mid.eq1–eq5" (with an en dash), the crossovers "mid.hpf/lpf",
// the strip "low.gain/delay/polarity/mute/recoup", a block no field lives in "block 77".
std::string BlocksText(std::span<const int> blocks);

// Whether a target holds what it is to hold, as far as a copy can tell: its channel blocks
// are the wanted ones. The trailer is the unit's own business.
bool Holds(const GroupImage& holds, const GroupImage& wanted);

// One field that differs: what the target holds, and what it is to hold.
struct FieldDifference {
    ChannelField field;
    int from = 0;
    int to = 0;

    std::string name() const; // "high.eq3.gain"
    std::string text() const; // "high.eq3.gain -3.0 dB → -4.5 dB"
    bool operator==(const FieldDifference&) const = default;
};

// The fields of the scope that differ between `holds` and `wanted`, in the order the fields
// are listed (channel by channel, its own fields, then bands 1 to 10).
std::vector<FieldDifference> Differences(const GroupImage& holds, const GroupImage& wanted,
                                         const CopyScope& scope);

// The bridge mode when a copy of sections leaves it alone but the source's differs: the
// dry run says so. Nothing when the scope copies it or both are alike.
std::optional<FieldDifference> BridgeLeftAlone(const GroupImage& source, const GroupImage& target,
                                               const CopyScope& scope);

} // namespace model
