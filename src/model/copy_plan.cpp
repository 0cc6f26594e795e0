/*
 * Decides which bytes, blocks and fields a copy of settings touches, and words the result for the
 * user. Section names are parsed into a scope; Blend combines source and target under that scope
 * into the wanted image, and the comparing functions then set what the target holds against it, by
 * block or by field. SectionHolds is the shared rule for both bytes and fields, so the image that
 * is built and the differences that are listed agree on what a section covers. Everything works on
 * images passed in by the caller and keeps no state between calls.
 */
#include "model/copy_plan.h"

#include "model/block_map.h"
#include "model/field_values.h"
#include "model/value_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace model {

namespace {

constexpr std::array<std::string_view, kChannelCount> kChannelNames = {"main", "high", "mid",
                                                                       "low"};

// SectionHolds compares this by address, which relies on FieldAt returning a pointer to the same
// object that Param refers to.
constexpr const ParamField* kBridgeField = &Param(Place::Strip, "bridge");

std::string_view KindName(SectionKind kind) {
    switch (kind) {
    case SectionKind::Eq:
        return "eq";
    case SectionKind::Crossover:
        return "crossover";
    case SectionKind::Strip:
        return "strip";
    case SectionKind::Limiter:
        return "limiter";
    case SectionKind::Bridge:
        return "bridge";
    }
    // Reached only by a value outside the enum. With no default label, a compiler that checks
    // switches can report a kind added later.
    return {};
}

// Whether a field of a channel's block of `place` at `offset` is copied with the section:
// the field must be one the channel has, or a band's spare bytes with the band.
bool SectionHolds(const Section& s, int channel, Place place, int offset) {
    if (s.channel != channel)
        return false;
    // Null where no field covers the offset, as with a band's spare bytes; the Eq case therefore
    // admits offsets 4 and 5 by number, without needing a field.
    const ParamField* f = FieldAt(place, offset);
    const bool owned = f != nullptr && f->ownedBy(channel);
    switch (s.kind) {
    case SectionKind::Eq:
        return place == Place::Band &&
               (owned || (offset >= band::Spare && offset < band::Spare + 2));
    case SectionKind::Crossover:
        return place == Place::Filter && owned;
    case SectionKind::Strip:
        // The bridge byte lies in the same block as Main's strip, so it is taken out here and left
        // to its own section.
        return place == Place::Strip && owned && f != kBridgeField;
    case SectionKind::Limiter:
        return place == Place::Limiter && owned;
    case SectionKind::Bridge:
        return place == Place::Strip && f == kBridgeField;
    }
    return false;
}

bool ScopeHolds(const CopyScope& scope, const ChannelField& f) {
    if (scope.whole)
        return true;
    const Place place = f.field->place;
    return std::any_of(scope.sections.begin(), scope.sections.end(), [&](const Section& s) {
        return SectionHolds(s, f.channel, place, f.field->offset);
    });
}

FieldDifference BridgeDifference(const GroupImage& holds, const GroupImage& wanted) {
    // Band -1 marks a field that belongs to no band.
    const ChannelField f{kBridgeField, Main, -1};
    return {f, ReadCode(holds, f), ReadCode(wanted, f)};
}

// Appends the valid names to each refusal, so the user sees what could have been typed.
std::string WithNames(std::string message) {
    message.append("; the sections are ").append(SectionNamesText());
    return message;
}

std::string Quoted(std::string_view text) {
    std::string q = "\"";
    q.append(text).append("\"");
    return q;
}

// "mid.hpf/lpf": the channel's name and the parts of the field names that follow it.
std::string OneBlockText(int block) {
    const int channel = ChannelOfBlock(block);
    if (channel < 0)
        return "block " + std::to_string(block);
    std::vector<std::string> parts;
    for (const ChannelField& f : FieldsOf(channel)) {
        if (f.block() != block)
            continue;
        const std::string name = FieldName(f);
        // Takes the part between the first and second dot: "mid.hpf.freq" gives from = 4 and the
        // part "hpf". In "high.mute" the second find returns npos, the count becomes huge, and
        // substr stops at the end of the name, giving "mute".
        const std::size_t from = name.find('.') + 1;
        std::string part = name.substr(from, name.find('.', from) - from);
        // Several fields share a part, such as hpf.freq and hpf.type, and it is to be named once.
        if (std::find(parts.begin(), parts.end(), part) == parts.end())
            parts.push_back(std::move(part));
    }
    std::string out(ChannelName(channel));
    for (std::size_t i = 0; i < parts.size(); ++i)
        out.append(i == 0 ? "." : "/").append(parts[i]);
    return out;
}

// The band 0-9 a block holds, or -1.
int BandNumberOfBlock(int block) {
    const int channel = ChannelOfBlock(block);
    if (channel < 0)
        return -1;
    // Mid's bands start at block 40, so block 42 gives 2, while its filter block 38 gives -2 and
    // is turned into -1.
    const int band = block - BandBlock(channel, 0);
    return band >= 0 && band < kBandCount ? band : -1;
}

} // namespace

std::string_view ChannelName(int channel) {
    if (channel < 0 || channel >= kChannelCount)
        return {};
    return kChannelNames[static_cast<std::size_t>(channel)];
}

std::optional<int> ChannelOfName(std::string_view name) {
    for (int c = 0; c < kChannelCount; ++c)
        if (SameName(name, kChannelNames[static_cast<std::size_t>(c)]))
            return c;
    return std::nullopt;
}

std::string FieldName(const ChannelField& f) {
    std::string n(ChannelName(f.channel));
    n.append(".");
    // Bands count from 0 in the code and from 1 in names, so band 2 prints as "eq3".
    if (f.field->place == Place::Band)
        n.append("eq").append(std::to_string(f.band + 1)).append(".");
    n.append(f.field->key);
    return n;
}

std::vector<Section> AllSections() {
    std::vector<Section> all;
    for (int c = 0; c < kChannelCount; ++c) {
        all.push_back({SectionKind::Eq, c});
        all.push_back({SectionKind::Crossover, c});
        all.push_back({SectionKind::Strip, c});
        // Main has no limiter, so none is offered for it, and ParseSection cannot return one
        // because it searches this list.
        if (c != Main)
            all.push_back({SectionKind::Limiter, c});
    }
    all.push_back({SectionKind::Bridge, Main});
    return all;
}

std::string SectionName(const Section& s) {
    if (s.kind == SectionKind::Bridge)
        return std::string(KindName(s.kind));
    std::string n(ChannelName(s.channel));
    n.append(".").append(KindName(s.kind));
    return n;
}

std::optional<Section> ParseSection(std::string_view name) {
    const std::string_view trimmed = TrimBlanks(name);
    // Matching against the names SectionName produces keeps parsing and printing in step: a new
    // entry in AllSections is recognised without a second table.
    for (const Section& s : AllSections())
        if (SameName(trimmed, SectionName(s)))
            return s;
    return std::nullopt;
}

std::string SectionNamesText() {
    std::string out;
    for (const Section& s : AllSections()) {
        if (!out.empty())
            out.append(", ");
        out.append(SectionName(s));
    }
    return out;
}

SectionList ParseSections(std::string_view list) {
    const auto refused = [](std::string message) {
        // Returns an empty list with the message, so sections accepted before the faulty one are
        // dropped and a caller never gets half a list.
        return SectionList{{}, WithNames(std::move(message))};
    };
    if (TrimBlanks(list).empty())
        return refused("no section named");
    SectionList result;
    std::size_t from = 0;
    // The bound includes list.size() so that a trailing comma is noticed: "high.eq," has length 8,
    // from becomes 8 after the comma, and one more pass finds an empty piece and refuses it.
    // Without a trailing comma, from ends at size + 1 and the loop stops.
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string_view piece = TrimBlanks(list.substr(from, comma - from));
        from = comma + 1;
        if (piece.empty())
            return refused(std::string("an empty section name in ").append(Quoted(list)));
        const std::optional<Section> s = ParseSection(piece);
        if (!s)
            return refused(std::string("unknown section ").append(Quoted(piece)));
        // Compares parsed sections, not the typed text, so differing spellings that parse to the
        // same section still count as a repeat.
        const auto& named = result.sections;
        if (std::find(named.begin(), named.end(), *s) != named.end())
            return refused(
                std::string("section ").append(Quoted(SectionName(*s))).append(" named twice"));
        result.sections.push_back(*s);
    }
    return result;
}

std::string ScopeText(const CopyScope& scope) {
    if (scope.whole)
        return "the whole working group";
    if (scope.sections.empty())
        return "no section";
    std::string out;
    for (const Section& s : scope.sections) {
        if (!out.empty())
            out.append(", ");
        out.append(SectionName(s));
    }
    return out;
}

bool Copies(const CopyScope& scope, int byteOffset) {
    // The range is tested before the scope, so an offset outside the image is refused even for the
    // whole group.
    if (byteOffset < 0 || byteOffset >= kImageSize)
        return false;
    if (scope.whole)
        return true;
    // Byte 324, for example, is block 40 at offset 4: a spare byte of Mid's first band, copied
    // with "mid.eq" although no field names it.
    const std::optional<BlockPlace> place = PlaceOfBlock(byteOffset / kBlockSize);
    if (!place)
        return false;
    const int offset = byteOffset % kBlockSize;
    return std::any_of(scope.sections.begin(), scope.sections.end(), [&](const Section& s) {
        return SectionHolds(s, place->channel, place->place, offset);
    });
}

GroupImage Blend(const GroupImage& source, const GroupImage& target, const CopyScope& scope) {
    if (scope.whole)
        return source;
    // Starting from the target keeps its own bytes wherever the scope copies nothing, so an empty
    // list of sections returns the target unchanged.
    GroupImage out = target;
    for (int i = 0; i < kImageSize; ++i)
        if (Copies(scope, i))
            out.bytes[static_cast<std::size_t>(i)] = source.bytes[static_cast<std::size_t>(i)];
    return out;
}

std::vector<int> DifferingBlocks(const GroupImage& holds, const GroupImage& wanted) {
    return ChangedBlocks(holds, wanted);
}

bool Holds(const GroupImage& holds, const GroupImage& wanted) {
    return DifferingBlocks(holds, wanted).empty();
}

std::string FieldDifference::name() const {
    return FieldName(field);
}

std::string FieldDifference::text() const {
    std::string out = name();
    out.append(" ").append(TextWithUnit(field, from));
    out.append(" \u2192 ").append(TextWithUnit(field, to));
    return out;
}

std::vector<FieldDifference> Differences(const GroupImage& holds, const GroupImage& wanted,
                                         const CopyScope& scope) {
    std::vector<FieldDifference> out;
    for (int c = 0; c < kChannelCount; ++c)
        for (const ChannelField& f : FieldsOf(c)) {
            if (!ScopeHolds(scope, f))
                continue;
            // Compares decoded codes, not bytes. A band whose spare bytes alone differ gives no
            // entry here, though Blend carries those bytes, so an empty result does not prove that
            // Holds would be true.
            const int from = ReadCode(holds, f);
            const int to = ReadCode(wanted, f);
            if (from != to)
                out.push_back({f, from, to});
        }
    return out;
}

std::optional<FieldDifference> BridgeLeftAlone(const GroupImage& source, const GroupImage& target,
                                               const CopyScope& scope) {
    if (scope.whole)
        return std::nullopt;
    const bool named = std::any_of(scope.sections.begin(), scope.sections.end(),
                                   [](const Section& s) { return s.kind == SectionKind::Bridge; });
    if (named)
        return std::nullopt;
    // The target goes first, so from is the mode the target keeps and to is the one the source
    // has.
    const FieldDifference d = BridgeDifference(target, source);
    if (d.from == d.to)
        return std::nullopt;
    return d;
}

std::string BlocksText(std::span<const int> blocks) {
    std::string out;
    for (std::size_t i = 0; i < blocks.size();) {
        // A run of neighbouring bands of one channel is named by its first and its last.
        std::size_t last = i;
        // Extends the run while the next block is a band, directly follows the last one and is of
        // the same channel. Blocks 40, 41, 42 become "mid.eq1–eq3"; given as 42, 41, 40 they are
        // named one by one, as the order is not changed here.
        if (BandNumberOfBlock(blocks[i]) >= 0)
            while (last + 1 < blocks.size() && BandNumberOfBlock(blocks[last + 1]) >= 0 &&
                   blocks[last + 1] == blocks[last] + 1 &&
                   ChannelOfBlock(blocks[last + 1]) == ChannelOfBlock(blocks[i]))
                ++last;
        if (!out.empty())
            out.append(", ");
        out.append(OneBlockText(blocks[i]));
        if (last > i) {
            out.append("\u2013eq");
            out.append(std::to_string(BandNumberOfBlock(blocks[last]) + 1));
        }
        // Continues behind the run; for a block that stands alone, last is still i and this moves
        // on by one.
        i = last + 1;
    }
    return out;
}

} // namespace model
