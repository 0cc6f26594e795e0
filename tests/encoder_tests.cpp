/*
 * Compares the bytes built for the device with frames written out as hex text. Requests go through
 * Encode, and the frame is then checked whole, mirrored into a HID report or split by FramePieces.
 * A frame is three A5 bytes, the device id, A1 for a write or A2 for a read, index, command,
 * sub-index, a two-byte length with the high byte first, the payload, a checksum and AA. Further
 * tests cover the choice of device id, the mapping from block number to request, and the hex
 * conversions.
 */
#include "model/defaults.h"
#include "protocol/addressing.h"
#include "protocol/block_request.h"
#include "protocol/checksum.h"
#include "protocol/hex.h"
#include "protocol/hid_reports.h"
#include "protocol/request.h"

#include <gtest/gtest.h>

using namespace protocol;

namespace {

std::string hex(std::span<const std::uint8_t> b) {
    return ToSpacedHex(b);
}

// The XOR of 1 to 8 is 8, which cancels the length byte 08 in a block write; for slot 2 that
// leaves A1 ^ 02 = A3 as the checksum.
std::array<std::uint8_t, 8> seq8() {
    return {1, 2, 3, 4, 5, 6, 7, 8};
}

struct FrameCase {
    const char* name;
    Request request;
    const char* expected;
};

// HID report: id 0, the frame, zeros up to 64 bytes after the id.
void expectReportMirrorsFrame(std::span<const std::uint8_t> frame) {
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // statement.
    ASSERT_LE(frame.size(), 64u);
    const HidOutputReport report = ShortFrameReport(frame);
    EXPECT_EQ(report[0], 0);
    for (std::size_t i = 0; i < frame.size(); ++i)
        EXPECT_EQ(report[i + 1], frame[i]) << "offset " << i;
    // The id shifts everything by one: a 12-byte frame fills report bytes 1 to 12, so the zeros
    // begin at 13.
    for (std::size_t i = frame.size() + 1; i < report.size(); ++i)
        EXPECT_EQ(report[i], 0) << "report byte " << i;
}

} // namespace

TEST(Encoder, FramesAreByteExact) {
    std::array<std::uint8_t, 20> name{};
    for (std::size_t i = 0; i < name.size(); ++i)
        name[i] = static_cast<std::uint8_t>('A' + i);
    const FrameCase cases[] = {
        {"version to wire id 0", Request::Read(0, CmdVersion),
         "A5 A5 A5 00 A2 00 A0 00 00 00 02 AA"},
        {"meter to wire id 4", Request::Read(4, CmdMeter), "A5 A5 A5 04 A2 00 2B 00 00 00 8D AA"},
        {"block write Main slot 2", Request::Write(0, CmdMainBlock, 0, 2, seq8()),
         "A5 A5 A5 00 A1 00 00 02 00 08 01 02 03 04 05 06 07 08 A3 AA"},
        {"recall preset 3", Request::Read(0, CmdGroup, 3), "A5 A5 A5 00 A2 03 28 00 00 00 89 AA"},
        {"names to broadcast", Request::Read(255, CmdPresetNames),
         "A5 A5 A5 FF A2 00 26 00 00 00 7B AA"},
        {"name write group 2", Request::NameWrite(0, 2, name),
         "A5 A5 A5 00 A1 02 27 00 00 14 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 "
         "53 54 84 AA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame f = Encode(c.request);
        EXPECT_EQ(hex(f), c.expected);
        expectReportMirrorsFrame(f);
        EXPECT_EQ(FramePieces(f).size(), 1u) << "a short frame goes out in one piece";
    }
}

TEST(Encoder, ReadChecksumIsTheXorOfTheHeaderFields) {
    for (int id : {0, 1, 17, 249, 255}) {
        for (std::uint8_t cmd : {CmdSystemData, CmdGroup, CmdStoredGroup, CmdMeter}) {
            for (int index : {0, 1, 20}) {
                const Frame f = Encode(Request::Read(static_cast<std::uint8_t>(id), cmd,
                                                     static_cast<std::uint8_t>(index)));
                ASSERT_EQ(f.size(), 12u);
                // Length and sub-index are zero in these reads and drop out of the XOR; the three
                // A5 bytes are not part of it. With id 17, index 20 and command 2B: 11 ^ A2 ^ 14 ^
                // 2B = 8C.
                EXPECT_EQ(f[10], (id ^ 0xA2 ^ index ^ cmd) & 0xFF) << hex(f);
                EXPECT_EQ(f[11], 0xAA);
            }
        }
    }
}

TEST(Encoder, BulkWriteGoesInTwoPiecesUnderOneChecksum) {
    std::array<std::uint8_t, 640> payload{};
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const Frame whole = Encode(Request::GroupWrite(0, CmdStoredGroup, 5, payload));
    const auto pieces = FramePieces(whole);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(hex(pieces[0]), "A5 A5 A5 00 A1 05 29 00 02 80");
    expectReportMirrorsFrame(pieces[0]);
    ASSERT_EQ(pieces[1].size(), 642u);
    // Equal addresses show that the pieces are views into the whole frame, not copies, so the
    // frame must outlive them.
    EXPECT_EQ(pieces[1].data(), whole.data() + 10) << "the body follows the head";

    // Ten header bytes and 640 of payload put the checksum at 650 and AA at 651; in the second
    // piece, which starts at 10, they sit at 640 and 641.
    const std::uint8_t sum = FrameChecksum(whole);
    EXPECT_EQ(whole[650], sum);
    EXPECT_EQ(whole[651], 0xAA);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), pieces[1].begin()));
    EXPECT_EQ(pieces[1][640], sum);
    EXPECT_EQ(pieces[1][641], 0xAA);
}

TEST(Addressing, BroadcastMetersGoToTheSelectedDevice) {
    bool once = false;
    // Broadcast: a meter request carries the selected id, everything else 255.
    EXPECT_EQ(ChooseDeviceId(255, true, once, 4, CmdMeter), 4);
    EXPECT_EQ(ChooseDeviceId(255, true, once, 4, CmdGroup), 255);
    EXPECT_EQ(ChooseDeviceId(255, true, once, 4, CmdMainBlock), 255);
    // Outside broadcast a meter request goes to the id in use.
    EXPECT_EQ(ChooseDeviceId(7, false, once, 4, CmdMeter), 7);
}

TEST(Addressing, SelectedIdIsUsedForExactlyOneFrame) {
    // The flag is passed by reference and cleared by the call that uses it, so the same arguments
    // give 9 first and 255 afterwards.
    bool once = true;
    EXPECT_EQ(ChooseDeviceId(255, true, once, 9, CmdGroup), 9);
    EXPECT_FALSE(once);
    EXPECT_EQ(ChooseDeviceId(255, true, once, 9, CmdGroup), 255);
}

namespace {

struct BlockRow {
    int unit;
    const char* expected; // empty: no frame
};

} // namespace

TEST(BlockRequests, EveryRowOfTheMapping) {
    model::GroupImage img;
    // Counting modulo 251 rather than 256 keeps blocks 32 apart from looking alike: block 0 starts
    // with 00, block 32 with 256 % 251 = 05. Unit 36 starts at byte 288, hence 37 or 0x25 in its
    // row.
    for (std::size_t i = 0; i < img.bytes.size(); ++i)
        img.bytes[i] = static_cast<std::uint8_t>(i % 251);
    model::SystemData sys;
    for (std::size_t i = 0; i < sys.bytes.size(); ++i)
        sys.bytes[i] = static_cast<std::uint8_t>(0x10 + i);

    const BlockRow rows[] = {
        {0, "A5 A5 A5 00 A1 00 00 00 00 08 00 01 02 03 04 05 06 07 A9 AA"},
        {17, "A5 A5 A5 00 A1 00 00 11 00 08 88 89 8A 8B 8C 8D 8E 8F B8 AA"},
        {18, "A5 A5 A5 00 A1 00 01 00 00 08 90 91 92 93 94 95 96 97 A8 AA"},
        {36, "A5 A5 A5 00 A1 00 01 12 00 08 25 26 27 28 29 2A 2B 2C B2 AA"},
        {37, "A5 A5 A5 00 A1 00 02 00 00 08 2D 2E 2F 30 31 32 33 34 B3 AA"},
        {55, "A5 A5 A5 00 A1 00 02 12 00 08 BD BE BF C0 C1 C2 C3 C4 C1 AA"},
        {56, "A5 A5 A5 00 A1 00 03 00 00 08 C5 C6 C7 C8 C9 CA CB CC A2 AA"},
        {74, "A5 A5 A5 00 A1 00 03 12 00 08 5A 5B 5C 5D 5E 5F 60 61 B8 AA"},
        {75, ""},
        {76, ""},
        {77, ""},
        {78, ""}, // the name write: its own sender, with its dialogue
        {79, "A5 A5 A5 00 A1 00 21 00 00 08 10 11 12 13 14 15 16 17 88 AA"},
        {80, ""},
        {81, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.unit);
        const std::optional<Request> built = RequestForUnit(0, r.unit, img, sys);
        EXPECT_EQ(built.has_value(), r.expected[0] != '\0');
        // A unit without a request gives an empty string, which matches the empty text of its row.
        EXPECT_EQ(built ? hex(Encode(*built)) : std::string(), r.expected);
    }
}

TEST(BlockRequests, EveryImageBlockMapsToItsChannelAndSlot) {
    for (int n = 0; n < 75; ++n) {
        const BlockRequest r = RequestForBlock(n);
        // Channel 0 has 18 blocks and the others 19 each, so they start at 0, 18, 37 and 56. Block
        // 42 is channel 2, slot 42 - 37 = 5.
        const int channel = n < 18 ? 0 : n < 37 ? 1 : n < 56 ? 2 : 3;
        const int base = channel == 0 ? 0 : 19 * channel - 1;
        EXPECT_EQ(r.kind, BlockRequest::ParamBlock) << n;
        EXPECT_EQ(r.command, channel) << n;
        EXPECT_EQ(r.subIndex, n - base) << n;
    }
    EXPECT_EQ(RequestForBlock(78).kind, BlockRequest::PresetName);
    EXPECT_EQ(RequestForBlock(79).kind, BlockRequest::SystemBlock);
}

TEST(BlockRequests, EditedBandAndLimiterGoToTheirSlots) {
    // Gain of band 3 of the Mid output, release of the Low limiter.
    model::GroupImage img;
    model::Init_value(img);
    img.setValue(42, model::band::Gain, 135);
    model::SystemData sys;
    const std::optional<Request> band = RequestForUnit(0, 42, img, sys);
    ASSERT_TRUE(band);
    // The gain 135 is 0x87 and travels low byte first as 87 00, unlike the length field 00 08. The
    // other payload values come from Init_value.
    EXPECT_EQ(hex(Encode(*band)), "A5 A5 A5 00 A1 00 02 05 00 08 14 00 87 00 78 00 2A 00 6F AA");
    const std::optional<Request> limiter = RequestForUnit(0, 58, img, sys);
    ASSERT_TRUE(limiter);
    const Frame limiterFrame = Encode(*limiter);
    // Block 58 is slot 58 - 56 = 2 of channel 3, which gives the last two of these four bytes.
    EXPECT_EQ(hex(std::span(limiterFrame).subspan(4, 4)), "A1 00 03 02");
}

TEST(BlockRequests, SystemBlockCarriesTheNextDeviceId) {
    model::SystemData sys;
    sys.bytes[3] = 17;
    EXPECT_EQ(DeviceIdAfterSystemWrite(sys), 16);
}

TEST(Hex, Conversions) {
    EXPECT_EQ(HexToInt("A5"), 0xA5);
    EXPECT_EQ(HexToInt("a5"), 0xA5);
    EXPECT_EQ(HexToInt("0280"), 640);
    EXPECT_EQ(HexToInt(""), std::nullopt);
    EXPECT_EQ(HexToInt("G0"), std::nullopt);
    // The value would fit a 32-bit int, so the refusal is a limit of the parser and not an
    // overflow.
    EXPECT_EQ(HexToInt("12345678"), std::nullopt);
    const std::vector<std::uint8_t> bytes{0xA5, 0x00, 0x0F, 0xFF};
    EXPECT_EQ(ToHex(bytes), "A5000FFF");
    EXPECT_EQ(ToSpacedHex(bytes), "A5 00 0F FF");
    EXPECT_EQ(FromHex("A5000fff"), bytes);
    EXPECT_EQ(FromHex("A5 00 0F FF"), bytes);
    EXPECT_EQ(FromHex("A50"), std::nullopt);
    EXPECT_EQ(FromHex("A5 0X"), std::nullopt);
}
