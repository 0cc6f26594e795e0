/*
 * Checks the layout of a group image: which block belongs to which channel, how values lie in the
 * bytes, and what the factory defaults write and leave alone. Also covers the queue of blocks
 * waiting to be written, the fixed-size preset names, the slot labels and the system data.
 */
#include "model/block_map.h"
#include "model/defaults.h"
#include "model/group_image.h"
#include "model/pending_blocks.h"
#include "model/preset_names.h"
#include "model/system_data.h"

#include <gtest/gtest.h>

using namespace model;

namespace {

struct KindRow {
    int channel;
    // A limiter of -1 marks a channel without one, for which LimiterBlock is not asked.
    int strip, filter, limiter, band0, band9;
};

} // namespace

TEST(BlockMap, BlockNumbersOfEveryKind) {
    const KindRow rows[] = {
        {Main, 0, 1, -1, 2, 11},
        {High, 18, 19, 20, 21, 30},
        {Mid, 37, 38, 39, 40, 49},
        {Low, 56, 57, 58, 59, 68},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.channel);
        EXPECT_EQ(ChannelBase(r.channel), r.strip);
        EXPECT_EQ(StripBlock(r.channel), r.strip);
        EXPECT_EQ(FilterBlock(r.channel), r.filter);
        if (r.limiter >= 0) {
            EXPECT_EQ(LimiterBlock(r.channel), r.limiter);
        }
        EXPECT_EQ(BandBlock(r.channel, 0), r.band0);
        EXPECT_EQ(BandBlock(r.channel, 9), r.band9);
    }
}

TEST(BlockMap, ChannelAndSlotOfEveryBlock) {
    // Walk the channels in order: every block 0-74 belongs to exactly one channel, slots
    // counting from 0 at its base; the trailer belongs to none.
    int block = 0;
    for (int c = Main; c <= Low; ++c) {
        for (int slot = 0; slot < ChannelBlockCount(c); ++slot, ++block) {
            SCOPED_TRACE(block);
            EXPECT_EQ(ChannelOfBlock(block), c);
            EXPECT_EQ(SlotOfBlock(block), slot);
        }
    }
    // Main has 18 blocks and the other three 19 each, so the walk ends at 18 + 3 * 19 = 75.
    EXPECT_EQ(block, kChannelBlockEnd);
    for (int n : {-1, 75, 79, 80, 81}) {
        EXPECT_EQ(ChannelOfBlock(n), -1) << n;
        EXPECT_EQ(SlotOfBlock(n), -1) << n;
    }
}

TEST(GroupImage, TwoByteValuesLowByteFirst) {
    GroupImage img;
    img.setValue(42, band::Gain, 1000);
    // 1000 is 3 * 256 + 232.
    EXPECT_EQ(img.bytes[42 * 8 + 2], 232);
    EXPECT_EQ(img.bytes[42 * 8 + 3], 3);
    EXPECT_EQ(img.valueOf(42, band::Gain), 1000);
    // Neighbouring bytes untouched.
    EXPECT_EQ(img.bytes[42 * 8 + 1], 0);
    EXPECT_EQ(img.bytes[42 * 8 + 4], 0);
}

TEST(Defaults, ImageHoldsExactlyTheFactoryDefaults) {
    GroupImage img;
    Init_value(img);

    // Built from literal values, so that agreement with Init_value proves something; blocks that
    // get no values here must be zero.
    GroupImage expected;
    auto put = [&](int n, std::array<std::uint8_t, 8> v) {
        for (int i = 0; i < 8; ++i)
            expected.bytes[static_cast<std::size_t>(n * 8 + i)] = v[static_cast<std::size_t>(i)];
    };
    for (int c = Main; c <= Low; ++c) {
        put(FilterBlock(c), {0, 0, 0, 0, 240, 0, 0, 0});
        if (c != Main)
            put(LimiterBlock(c), {20, 0, 0, 0, 0, 0, 0, 0});
        // The first byte is 10 times the band's index, from 0 for the first band to 90 for the
        // tenth.
        for (int k = 1; k <= 10; ++k)
            put(BandBlock(c, k - 1),
                {static_cast<std::uint8_t>(10 * (k - 1)), 0, 120, 0, 120, 0, 42, 0});
    }
    EXPECT_EQ(img, expected);
    // The Mid output's band 3 is block 42, as the editors address it.
    EXPECT_EQ(BandBlock(Mid, 2), 42);
}

TEST(Defaults, SpareBlocksAndTrailerAreLeftAlone) {
    GroupImage img;
    // A pattern other than zero, because in a fresh image an untouched block and one overwritten
    // with zeros would look the same.
    img.bytes.fill(0x5A);
    Init_value(img);
    for (int n : {12, 17, 31, 36, 50, 55, 69, 74, 75, 79}) {
        for (auto b : img.block(n))
            EXPECT_EQ(b, 0x5A) << "block " << n;
    }
    // Shows the other side: the strip's default is zero too, but it is written and replaces the
    // pattern.
    EXPECT_EQ(img.byteOf(StripBlock(Main), 0), 0);
}

TEST(PendingBlocks, QueueHonoursHeldWritesAndDrainsLowestFirst) {
    PendingBlocks p;
    // The second argument marks the write as held, and such a block does not enter the queue.
    p.queue(42, true);
    EXPECT_FALSE(p.any());

    p.queue(58, false);
    p.queue(42, false);
    p.queue(42, false); // a second edit of the same block goes out once
    p.queue(79, false);
    std::vector<int> order;
    // Asking for the lowest does not remove it; without the clear the loop would get the same
    // block again.
    while (auto n = p.lowest()) {
        order.push_back(*n);
        p.clear(*n);
    }
    EXPECT_EQ(order, (std::vector<int>{42, 58, 79}));

    p.queue(kWriteUnitCount, false); // outside the queue: ignored
    EXPECT_FALSE(p.any());
}

TEST(PresetNames, PaddedToTwentyBytesAndCut) {
    PresetNames names;
    names.setName(3, "Stage");
    const auto n = names.name(3);
    EXPECT_EQ(std::string(n.begin(), n.end()), "Stage               ");
    names.setName(20, "A very long preset name here");
    const auto m = names.name(20);
    EXPECT_EQ(std::string(m.begin(), m.end()), "A very long preset n");
    EXPECT_EQ(names.name(1)[0], 0); // zero until the device sends its names
}

TEST(SlotLabels, FixedTable) {
    EXPECT_EQ(SlotLabels[0], "Usr0");
    EXPECT_EQ(SlotLabels[4], "Pre4");
    EXPECT_EQ(SlotLabels[7], "Pre7");
    // The number in a label need not match its index: 16 is Usr17.
    EXPECT_EQ(SlotLabels[16], "Usr17");
    EXPECT_EQ(SlotLabels[26], "PreA");
    EXPECT_EQ(SlotLabels[31], "PreF");
}

TEST(SystemData, SystemBlockIsTheFirstEightBytes) {
    SystemData s;
    for (std::size_t i = 0; i < s.bytes.size(); ++i)
        s.bytes[i] = static_cast<std::uint8_t>(i + 1);
    const auto block = s.systemBlock();
    EXPECT_EQ(block.size(), 8u);
    EXPECT_EQ(block[0], 1);
    // Each byte holds its offset plus 1, so a 4 means the id sits at offset 3.
    EXPECT_EQ(block[SystemData::kDeviceId], 4);
    EXPECT_EQ(block[7], 8);
}
