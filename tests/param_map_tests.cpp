/*
 * Walks the fields that FieldsOf lists for the four channels and holds them against the block
 * layout, the expected keys and the image bytes they occupy. A ChannelField joins a ParamField
 * with a band number, and its block() gives the block in the GroupImage; PlaceOfBlock and FieldAt
 * lead back from a block number and a byte offset. WriteCode and ReadCode use the same offsets and
 * widths, so an error in the field table would show up as a wrong byte in the image.
 */
#include "model/block_map.h"
#include "model/group_image.h"
#include "model/param_map.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

using namespace model;

namespace {

// Indexed by channel number, as is kOwnFields, so both must keep the order from Main to Low.
const char* const kNames[] = {"Main", "High", "Mid", "Low"};

// What a channel owns besides its bands, by its own account of the device.
const std::vector<std::set<std::string>> kOwnFields = {
    {"gain", "delay", "polarity", "bridge", "hpf.freq", "hpf.type", "lpf.freq", "lpf.type"},
    {"gain", "delay", "polarity", "mute", "hpf.freq", "hpf.type", "lpf.freq", "lpf.type",
     "limiter.threshold", "limiter.attack", "limiter.release"},
    {"gain", "delay", "polarity", "mute", "hpf.freq", "hpf.type", "lpf.freq", "lpf.type",
     "limiter.threshold", "limiter.attack", "limiter.release"},
    {"gain", "delay", "polarity", "mute", "recoup", "hpf.freq", "hpf.type", "lpf.freq", "lpf.type",
     "limiter.threshold", "limiter.attack", "limiter.release"},
};
const std::set<std::string> kBandFields = {"freq", "type", "gain", "q"};

} // namespace

// Every field of a channel lies inside a block of that channel, of its own kind, and no byte
// belongs to two fields; the byte lookup answers the field for each of its bytes.
TEST(ParamMap, FieldsFitTheirBlocksWithoutOverlap) {
    for (int c = Main; c <= Low; ++c) {
        SCOPED_TRACE(kNames[c]);
        // One slot per byte of the whole image, null until a field claims it. It starts afresh for
        // each channel, so it finds overlaps within a channel; the check of at->channel below is
        // what keeps a field out of another channel's blocks.
        std::array<const ParamField*, kImageSize> owner{};
        for (const ChannelField& f : FieldsOf(c)) {
            SCOPED_TRACE(std::string(f.field->key) + " band " + std::to_string(f.band));
            // Width and offset are asserted, not merely expected, because the loop below uses them
            // to index owner and a bad value would write outside it.
            ASSERT_TRUE(f.field->width == 1 || f.field->width == 2);
            ASSERT_GE(f.field->offset, 0);
            ASSERT_LE(f.field->offset + f.field->width, kBlockSize);
            const std::optional<BlockPlace> at = PlaceOfBlock(f.block());
            ASSERT_TRUE(at.has_value());
            EXPECT_EQ(at->channel, c);
            EXPECT_EQ(at->place, f.field->place);
            EXPECT_EQ(at->band, f.band);
            for (int k = f.field->offset; k < f.field->offset + f.field->width; ++k) {
                // Offsets count from the start of a block while owner counts from the start of the
                // image: byte 3 of block 2 is slot 2 * kBlockSize + 3.
                const auto byte = static_cast<std::size_t>(f.block() * kBlockSize + k);
                EXPECT_EQ(owner[byte], nullptr) << "byte " << k << " taken twice";
                owner[byte] = f.field;
                // Pointers are compared, so FieldAt must return the very ParamField that FieldsOf
                // lists, also for the second byte of a two-byte field.
                EXPECT_EQ(FieldAt(f.field->place, k), f.field) << "byte " << k;
            }
        }
    }
}

TEST(ParamMap, EachChannelHasExactlyItsFields) {
    for (int c = Main; c <= Low; ++c) {
        SCOPED_TRACE(kNames[c]);
        std::set<std::string> own;
        // One key set per band, so that the same key in two bands is no duplicate but twice in one
        // band is.
        std::vector<std::set<std::string>> bands(kBandCount);
        for (const ChannelField& f : FieldsOf(c)) {
            const std::string key(f.field->key);
            if (f.field->place == Place::Band) {
                // Asserted because the band number is the index into bands on the next line.
                ASSERT_TRUE(f.band >= 0 && f.band < kBandCount);
                // insert reports false in second when the key is already there, which would mean a
                // field listed twice.
                EXPECT_TRUE(bands[static_cast<std::size_t>(f.band)].insert(key).second) << key;
            } else {
                EXPECT_EQ(f.band, -1);
                EXPECT_TRUE(own.insert(key).second) << key;
            }
        }
        // Comparing whole sets catches a missing field as well as one too many.
        EXPECT_EQ(own, kOwnFields[static_cast<std::size_t>(c)]);
        for (const auto& band : bands)
            EXPECT_EQ(band, kBandFields);
    }
}

// A label names one value of a channel in the undo menus and a key one on the command line:
// neither may be shared by two fields of the same channel.
TEST(ParamMap, LabelsAndNamesAreUniquePerChannel) {
    for (int c = Main; c <= Low; ++c) {
        SCOPED_TRACE(kNames[c]);
        std::set<std::string> labels, names;
        for (const ChannelField& f : FieldsOf(c)) {
            // Bands count from 0 in the code and from 1 in the text: band 0 gives "band 1 ".
            // Without this prefix the gain of each band would collide with the others and with the
            // channel's own gain.
            const std::string band = f.band < 0 ? "" : "band " + std::to_string(f.band + 1) + " ";
            // labelOf takes the channel, so one field may be labelled differently from channel to
            // channel, while its key stays the same.
            const std::string label = band + std::string(f.field->labelOf(c));
            const std::string name = band + std::string(f.field->key);
            EXPECT_FALSE(f.field->labelOf(c).empty()) << name;
            EXPECT_TRUE(labels.insert(label).second) << label;
            EXPECT_TRUE(names.insert(name).second) << name;
        }
    }
}

// One byte or two, low byte first, and nothing else of the block touched.
TEST(ParamMap, CodesKeepToTheirBytes) {
    for (int c = Main; c <= Low; ++c) {
        for (const ChannelField& f : FieldsOf(c)) {
            SCOPED_TRACE(std::string(kNames[c]) + " " + std::string(f.field->key));
            GroupImage image;
            // The filler differs from both bytes of 0x1234, so a byte written by mistake stands
            // out.
            image.bytes.fill(0xEE);
            WriteCode(image, f, 0x1234);
            const auto block = image.block(f.block());
            for (int k = 0; k < kBlockSize; ++k) {
                const auto at = static_cast<std::size_t>(k);
                // A two-byte field at offset 2 must leave 0x34 in byte 2 and 0x12 in byte 3. A
                // one-byte field keeps 0x34 and drops the high part, and the byte after it must
                // still be 0xEE.
                const int want = k == f.field->offset                              ? 0x34
                                 : k == f.field->offset + 1 && f.field->width == 2 ? 0x12
                                                                                   : 0xEE;
                EXPECT_EQ(block[at], want) << "byte " << k;
            }
            // What a one-byte field dropped on writing does not return: 0x1234 reads back as 0x34.
            EXPECT_EQ(ReadCode(image, f), f.field->width == 2 ? 0x1234 : 0x34);
        }
    }
}

TEST(ParamMap, BytesOfNoField) {
    EXPECT_EQ(FieldAt(Place::Band, band::Spare), nullptr);
    EXPECT_EQ(FieldAt(Place::Band, band::Spare + 1), nullptr);
    EXPECT_EQ(FieldAt(Place::Filter, 2), nullptr);
    EXPECT_EQ(FieldAt(Place::Limiter, 7), nullptr);
    // Bands run from 0 to kBandCount - 1, so this is the block just past the last one. A block
    // number that belongs to no channel, negative ones included, gives an empty optional.
    EXPECT_FALSE(PlaceOfBlock(BandBlock(Main, kBandCount)).has_value());
    EXPECT_FALSE(PlaceOfBlock(kChannelBlockEnd).has_value());
    EXPECT_FALSE(PlaceOfBlock(-1).has_value());
}
