// Frames in HID reports: the output reports of a request and the input reports of a reply.
#include "protocol/hid_reports.h"

#include "protocol/reply_frame.h"
#include "protocol/request.h"

#include <gtest/gtest.h>

#include <numeric>

using protocol::HidReplyAssembler;

namespace {

// The bytes count 1, 2, 3 and wrap after 255, so element 255 is 0 and element 256 is 1 again.
std::vector<std::uint8_t> Payload(std::size_t n) {
    std::vector<std::uint8_t> p(n);
    std::iota(p.begin(), p.end(), std::uint8_t{1});
    return p;
}

} // namespace

TEST(HidReports, AShortFrameIsOneReportBehindReportIdZero) {
    const protocol::Frame f = protocol::Encode(protocol::Request::Read(4, protocol::CmdMeter));
    const protocol::HidOutputReport r = protocol::ShortFrameReport(f);
    EXPECT_EQ(r[0], 0);
    // Everything sits one place later in the report than in the frame, and the 12 bytes of the
    // frame are followed by zeros up to the end.
    EXPECT_TRUE(std::equal(f.begin(), f.end(), r.begin() + 1));
    EXPECT_TRUE(std::all_of(r.begin() + 1 + 12, r.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(HidReports, AGroupWriteIsThirteenReports) {
    const auto group = Payload(640);
    const protocol::Frame f = protocol::Encode(protocol::Request::GroupWrite(
        0, protocol::CmdStoredGroup, 3, std::span<const std::uint8_t, 640>(group.data(), 640)));
    const auto pieces = protocol::FramePieces(f);
    const protocol::HidOutputReport head = protocol::ShortFrameReport(pieces[0]);
    const auto bulk = pieces[1];
    const auto body = protocol::BulkBodyReports(bulk);
    ASSERT_EQ(1 + body.size(), 13u);
    // The added 1 steps over the report id in front of the frame.
    EXPECT_EQ(head[1 + protocol::kOffIndex], 3);
    // Report k carries bytes 64k to 64k + 63 of the group, so the tenth ends at byte 639 and the
    // data needs no padding.
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(body[k][0], 0);
        EXPECT_TRUE(std::equal(body[k].begin() + 1, body[k].end(), group.begin() + 64 * k))
            << "report " << k;
    }
    // The 640 data bytes come first in bulk, so index 640 is the byte right after them.
    EXPECT_EQ(body[10][1], bulk[640]) << "the checksum";
    EXPECT_EQ(body[10][2], 0xAA);
    EXPECT_TRUE(
        std::all_of(body[10].begin() + 3, body[10].end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(body[11], body[10]) << "the last report goes twice";
}

TEST(HidReports, RepliesAreRebuiltFromTheirReports) {
    // The count is 1 for the head plus (payload + 2) / 64 rounded up, the 2 being checksum and end
    // byte. 127 gives 129, so 1 + 3 = 4; 639 gives 641, so 1 + 11 = 12.
    struct Case {
        std::size_t payload;
        std::size_t reports;
    };
    // 62 fills its last report with checksum and end byte, 63 leaves the end byte for one more
    // report, 64 the checksum too.
    for (const Case c : {Case{0, 2}, Case{24, 2}, Case{48, 2}, Case{62, 2}, Case{63, 3},
                         Case{64, 3}, Case{127, 4}, Case{400, 8}, Case{639, 12}, Case{640, 12}}) {
        SCOPED_TRACE(c.payload);
        const auto frame = protocol::BuildReplyFrame(2, 1, 0x28, 0, Payload(c.payload));
        const auto reports = protocol::ReplyReports(frame);
        ASSERT_EQ(reports.size(), c.reports);
        EXPECT_EQ(protocol::HidReportsForPayload(c.payload), c.reports);
        HidReplyAssembler a;
        // Completion may be announced with the last report only; any earlier, a caller would take
        // a cut frame for a whole one.
        for (std::size_t k = 0; k + 1 < reports.size(); ++k)
            EXPECT_EQ(a.feed(reports[k]), HidReplyAssembler::Result::InProgress);
        EXPECT_EQ(a.feed(reports.back()), HidReplyAssembler::Result::Complete);
        EXPECT_EQ(a.frame(), frame);
        EXPECT_FALSE(a.inProgress());
    }
}

TEST(HidReports, ReportsThatStartNoReplyAreIgnored) {
    HidReplyAssembler a;
    std::array<std::uint8_t, 64> noise{};
    noise.fill(0x11);
    EXPECT_EQ(a.feed(noise), HidReplyAssembler::Result::Ignored);
    // A header declaring more than a group would have the assembly wait without end.
    auto head = protocol::ReplyReports(protocol::BuildReplyFrame(0, 0, 0x28, 0, Payload(8)))[0];
    head[protocol::kOffLength] = 0x02;
    // The length goes high byte first: 0x0281 is 641, one above the 640 bytes of a group.
    head[protocol::kOffLength + 1] = 0x81; // 641
    EXPECT_EQ(a.feed(head), HidReplyAssembler::Result::Ignored);
    EXPECT_FALSE(a.inProgress());
    // Five bytes cannot hold a whole head, so no length may be taken from them.
    EXPECT_EQ(a.feed(std::span<const std::uint8_t>(head.data(), 5)),
              HidReplyAssembler::Result::Ignored);
}
