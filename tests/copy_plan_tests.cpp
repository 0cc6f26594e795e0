/*
 * Checks which parts of a group image a copy takes from its source and how the result is described
 * to the user. Most tests turn a list of section names into a scope and pass it on to the
 * blending, the comparison by fields or the note about the bridge. Expected bytes are written out
 * as blocks and offsets instead of being asked of the model, so an error in the model's own map
 * cannot hide itself. The two filled images are shared constants; a test that needs other contents
 * changes a copy.
 */
#include "model/block_map.h"
#include "model/copy_plan.h"
#include "model/field_values.h"
#include "model/group_image.h"
#include "model/param_map.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace model;

namespace {

// Two images unlike in every byte, so a blend shows whose each byte is.
GroupImage Filled(std::uint8_t value) {
    GroupImage image;
    image.bytes.fill(value);
    return image;
}
const GroupImage kSource = Filled(0x11);
const GroupImage kTarget = Filled(0x22);

CopyScope Sections(std::string_view list) {
    const SectionList parsed = ParseSections(list);
    // A non-fatal check, because GoogleTest's fatal assertions cannot be used in a function that
    // returns a value. After a failure the scope is still built from whatever was parsed.
    EXPECT_EQ(parsed.error, "") << list;
    return CopyScope::Of(parsed.sections);
}

// Bytes as block and offsets, written out from the device's layout: Main's blocks are 0-17
// (strip, filter, bands 2-11), High's 18-36, Mid's 37-55, Low's 56-74 (strip, filter,
// limiter, bands from the fourth).
std::set<int> Bytes(std::vector<std::pair<int, std::vector<int>>> blocks) {
    std::set<int> out;
    for (const auto& [block, offsets] : blocks)
        for (int o : offsets)
            out.insert(block * kBlockSize + o);
    return out;
}
std::set<int> BandBlocks(int first) {
    std::set<int> out;
    // Takes whole blocks, spare bytes included. From 21 these are blocks 21 to 30; High's blocks
    // 31 to 36 lie behind its tenth band and stay out.
    for (int b = first; b < first + kBandCount; ++b)
        for (int o = 0; o < kBlockSize; ++o)
            out.insert(b * kBlockSize + o);
    return out;
}

} // namespace

// A section copies the source's bytes of exactly its fields (a band's spare bytes with the
// band) and keeps the target's everywhere else: the bridge byte beside Main's strip, the
// strip bytes a channel has no field for, the slots behind the tenth band, the trailer.
TEST(CopyPlan, SectionBlendTakesExactlyItsFieldsBytes) {
    std::set<int> highEqAndBridge = BandBlocks(21);
    // The bridge is byte 6 of Main's strip block, so this case joins parts of two channels in one
    // scope.
    highEqAndBridge.insert(0 * kBlockSize + 6);
    const std::vector<std::pair<std::string, std::set<int>>> cases = {
        {"main.eq", BandBlocks(2)},
        {"low.eq", BandBlocks(59)},
        {"main.strip", Bytes({{0, {1, 2, 3, 4, 5}}})}, // no mute, no bridge, no recoup
        {"high.strip", Bytes({{18, {0, 1, 2, 3, 4, 5}}})},
        {"low.strip", Bytes({{56, {0, 1, 2, 3, 4, 5, 7}}})},
        {"mid.crossover", Bytes({{38, {0, 1, 4, 5}}})},
        {"high.limiter", Bytes({{20, {0, 1, 2}}})},
        {"bridge", Bytes({{0, {6}}})},
        {"high.eq, bridge", highEqAndBridge},
    };
    for (const auto& [list, expected] : cases) {
        SCOPED_TRACE(list);
        const CopyScope scope = Sections(list);
        const GroupImage blend = Blend(kSource, kTarget, scope);
        // Goes through the whole image and not just the expected bytes, so a byte copied by
        // mistake is found as well as one left out. Copies and Blend are both held to the same set
        // and so cannot disagree.
        for (int i = 0; i < kImageSize; ++i) {
            const bool copied = expected.count(i) != 0;
            SCOPED_TRACE("block " + std::to_string(i / kBlockSize) + " byte " +
                         std::to_string(i % kBlockSize));
            EXPECT_EQ(Copies(scope, i), copied);
            EXPECT_EQ(blend.bytes[static_cast<std::size_t>(i)], copied ? 0x11 : 0x22);
        }
    }
}

// All sections together copy every field's bytes and the bands' spare bytes, and nothing
// else: Main 6 strip bytes (bridge included), 4 filter, 80 band; High and Mid 6 + 4 + 3
// limiter + 80; Low 7 + 4 + 3 + 80. Each section stays inside its own channel's blocks.
TEST(CopyPlan, SectionsTogetherCopyEveryFieldAndStayInTheirChannel) {
    int copied = 0;
    const CopyScope all = CopyScope::Of(AllSections());
    for (int i = 0; i < kImageSize; ++i)
        copied += Copies(all, i) ? 1 : 0;
    // 370 of the 640 bytes; the other 270 keep the target's contents even when all sections are
    // named.
    EXPECT_EQ(copied, 90 + 93 + 93 + 94);
    for (const Section& s : AllSections()) {
        SCOPED_TRACE(SectionName(s));
        const CopyScope one = CopyScope::Of({s});
        // Without this flag a section that copied nothing would pass, since the checks in the loop
        // would never be reached.
        bool any = false;
        for (int i = 0; i < kImageSize; ++i) {
            if (!Copies(one, i))
                continue;
            any = true;
            const int block = i / kBlockSize;
            EXPECT_GE(block, ChannelBase(s.channel));
            // The upper bound is exclusive. For Mid, with base 37 and 19 blocks, block 55 passes
            // and block 56 already belongs to Low.
            EXPECT_LT(block, ChannelBase(s.channel) + ChannelBlockCount(s.channel));
        }
        EXPECT_TRUE(any);
    }
}

TEST(CopyPlan, WholeGroupIsTheSourceTrailerAndAll) {
    GroupImage source = kSource;
    // Unlike both fill values, so the last byte of the trailer shows by itself that it came from
    // this source.
    source.bytes[kImageSize - 1] = 0x5a; // the system block
    EXPECT_EQ(Blend(source, kTarget, CopyScope::Whole()), source);
    for (int i = 0; i < kImageSize; ++i)
        EXPECT_TRUE(Copies(CopyScope::Whole(), i)) << i;
    // One position past the end is refused even by the scope that takes everything.
    EXPECT_FALSE(Copies(CopyScope::Whole(), kImageSize));
    EXPECT_EQ(ScopeText(CopyScope::Whole()), "the whole working group");
    EXPECT_EQ(ScopeText(Sections("high.eq,Bridge")), "high.eq, bridge");
}

TEST(CopyPlan, SectionsAreListedChannelByChannelAndParseBack) {
    EXPECT_EQ(SectionNamesText(),
              "main.eq, main.crossover, main.strip, high.eq, high.crossover, high.strip, "
              "high.limiter, mid.eq, mid.crossover, mid.strip, mid.limiter, low.eq, "
              "low.crossover, low.strip, low.limiter, bridge");
    for (const Section& s : AllSections()) {
        // Wraps the name in white space and upper case, so "main.eq" is parsed as " MAIN.EQ" with
        // a tab behind it. The cast to unsigned char is needed because toupper is undefined for
        // negative values other than EOF.
        std::string shouted(" ");
        shouted.append(SectionName(s)).append("\t");
        for (char& c : shouted)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(ParseSection(shouted), s) << shouted;
    }
    // Both halves of the name are known, but Main has no limiter, so the combination is refused.
    EXPECT_EQ(ParseSection("main.limiter"), std::nullopt);
}

TEST(CopyPlan, ParseSectionsRefusesWithTheValidNames) {
    const std::string names = "; the sections are " + SectionNamesText();
    const std::vector<std::pair<std::string, std::string>> errors = {
        {"high.eqq", "unknown section \"high.eqq\"" + names},
        {"high.eq,main.limiter", "unknown section \"main.limiter\"" + names},
        {"high.eq, HIGH.EQ", "section \"high.eq\" named twice" + names},
        {"", "no section named" + names},
        {"  ", "no section named" + names},
        {"high.eq,", "an empty section name in \"high.eq,\"" + names},
    };
    for (const auto& [list, message] : errors) {
        SCOPED_TRACE(list);
        const SectionList parsed = ParseSections(list);
        EXPECT_EQ(parsed.error, message);
        // Holds also where a sound name came before the faulty one, as in "high.eq,main.limiter":
        // a list is taken as a whole or not at all.
        EXPECT_TRUE(parsed.sections.empty());
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
    const SectionList sound = ParseSections(" Mid.Crossover ,bridge,LOW.limiter");
    EXPECT_EQ(sound.error, "");
    // The sections keep the order in which they were typed, not that of the full list, and the
    // bridge counts as Main's.
    EXPECT_EQ(sound.sections, (std::vector<Section>{{SectionKind::Crossover, Mid},
                                                    {SectionKind::Bridge, Main},
                                                    {SectionKind::Limiter, Low}}));
}

// A read-back is compared over the channel blocks only: the trailer is the unit's own.
TEST(CopyPlan, DifferingBlocksAreChannelBlocksOnly) {
    // Main has 18 blocks and the other three channels 19 each, which makes 75; the trailer begins
    // at block 75.
    std::vector<int> all;
    for (int b = 0; b < 75; ++b)
        all.push_back(b);
    EXPECT_EQ(DifferingBlocks(kTarget, kSource), all);
    EXPECT_FALSE(Holds(kTarget, kSource));

    GroupImage trailerOnly = kSource;
    for (int i = 75 * kBlockSize; i < kImageSize; ++i)
        trailerOnly.bytes[static_cast<std::size_t>(i)] = 0x33;
    EXPECT_EQ(DifferingBlocks(trailerOnly, kSource), std::vector<int>{});
    EXPECT_TRUE(Holds(trailerOnly, kSource));

    GroupImage two = kSource;
    // Changed in the order 60, 3 but reported as 3, 60: the result follows the block numbers. Zero
    // differs from the fill value 0x11, so both writes count as differences.
    two.setByte(60, 7, 0);
    two.setByte(3, 0, 0);
    EXPECT_EQ(DifferingBlocks(two, kSource), (std::vector<int>{3, 60}));
}

namespace {

ChannelField FieldNamed(const std::string& name) {
    for (int c = Main; c <= Low; ++c)
        for (const ChannelField& f : FieldsOf(c))
            if (FieldName(f) == name)
                return f;
    // Reports a misspelt name without ending the test; the caller goes on with an empty field.
    ADD_FAILURE() << "no field " << name;
    return {};
}

} // namespace

TEST(CopyPlan, DifferencesNameTheFieldsOfTheScopeInOrder) {
    const ChannelField eq3Gain = FieldNamed("high.eq3.gain");
    GroupImage holds = kTarget;
    GroupImage wanted = kTarget;
    WriteCode(holds, eq3Gain, NearestCode(Coding::Gain, High, -3.0));
    WriteCode(wanted, eq3Gain, NearestCode(Coding::Gain, High, -4.6));
    WriteCode(wanted, FieldNamed("low.limiter.release"), 3);
    WriteCode(wanted, FieldNamed("main.bridge"), 1);
    WriteCode(wanted, FieldNamed("high.mute"), 1);
    WriteCode(wanted, FieldNamed("main.eq10.q"), 7);

    // Five fields differ between the two images, but only one lies in High's bands. Its text gives
    // the held value first and the wanted one after the arrow.
    const std::vector<FieldDifference> inEq = Differences(holds, wanted, Sections("high.eq"));
    ASSERT_EQ(inEq.size(), 1u);
    EXPECT_EQ(inEq[0].text(), "high.eq3.gain -3 dB \u2192 -4.6 dB");

    std::vector<std::string> names;
    for (const FieldDifference& d : Differences(holds, wanted, CopyScope::Whole()))
        names.push_back(d.name());
    EXPECT_EQ(names, (std::vector<std::string>{"main.bridge", "main.eq10.q", "high.mute",
                                               "high.eq3.gain", "low.limiter.release"}));

    names.clear();
    // The scope names Low first, yet High's field is listed first, because the order is that of
    // the fields. Main's strip adds nothing: the bridge differs, but it is a section of its own
    // although it shares the strip's block.
    for (const FieldDifference& d :
         Differences(holds, wanted, Sections("low.limiter,main.strip,high.strip")))
        names.push_back(d.name());
    EXPECT_EQ(names, (std::vector<std::string>{"high.mute", "low.limiter.release"}));
}

TEST(CopyPlan, BridgeLeftAloneOnlyWhenASectionCopyKeepsADifferentOne) {
    const ChannelField bridge = FieldNamed("main.bridge");
    GroupImage source = kSource;
    GroupImage target = kSource;
    WriteCode(source, bridge, 2);
    WriteCode(target, bridge, 0);

    const auto left = BridgeLeftAlone(source, target, Sections("main.strip"));
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->field, bridge);
    // The value that stays in the target comes first, then the one the source would have brought.
    EXPECT_EQ(left->from, 0);
    EXPECT_EQ(left->to, 2);
    EXPECT_EQ(left->text(),
              "main.bridge " + TextWithUnit(bridge, 0) + " \u2192 " + TextWithUnit(bridge, 2));

    // Nothing is reported in three cases: the whole group carries the bridge along, the bridge is
    // named in the list, or both images already agree on it.
    EXPECT_EQ(BridgeLeftAlone(source, target, CopyScope::Whole()), std::nullopt);
    EXPECT_EQ(BridgeLeftAlone(source, target, Sections("main.strip,bridge")), std::nullopt);
    EXPECT_EQ(BridgeLeftAlone(source, source, Sections("high.eq")), std::nullopt);
}

// Blocks are named by the fields they hold; a run of one channel's bands by its ends.
TEST(CopyPlan, BlocksAreNamedByTheirFields) {
    struct Case {
        std::vector<int> blocks;
        std::string text;
    };
    // Mid's bands start at block 40, so 42 is its third. Blocks 11 and 18 belong to different
    // channels and are named separately, and block 77 lies in the trailer, where no field gives it
    // a name.
    const std::vector<Case> cases = {
        {{42}, "mid.eq3"},
        {{40, 41, 42}, "mid.eq1\u2013eq3"},
        {{38}, "mid.hpf/lpf"},
        {{39}, "mid.limiter"},
        {{56}, "low.gain/delay/polarity/mute/recoup"},
        {{0}, "main.gain/delay/polarity/bridge"},
        {{11, 18}, "main.eq10, high.gain/delay/polarity/mute"},
        {{77}, "block 77"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model::BlocksText(c.blocks), c.text);
}
