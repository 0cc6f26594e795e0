#pragma once

#include "protocol/frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Frames over USB HID. Requests go out in 65-byte output reports (report id 0, then 64
// bytes); replies come in as 64-byte input reports: the ten header bytes in the first, then
// the payload 64 bytes a report, the last report ending with the checksum and the end byte.
namespace protocol {

inline constexpr std::size_t kHidReportData = 64;
inline constexpr std::size_t kHidOutputReport = kHidReportData + 1;
// The largest payload a reply may declare: a group. A header declaring more is no reply.
inline constexpr std::size_t kHidMaxPayload = kGroupPayload;

using HidOutputReport = std::array<std::uint8_t, kHidOutputReport>;

// A short frame in one report: report id 0, the frame, zeros. A frame longer than 64
// bytes is cut; only the header piece of a group write is sent this way.
HidOutputReport ShortFrameReport(std::span<const std::uint8_t> frame);

// The second piece of a group write (payload, checksum, end byte: 642 bytes) as it goes
// out: eleven reports of 64 bytes, the last holding checksum, end byte and zeros, and that
// last report once more.
std::vector<HidOutputReport> BulkBodyReports(std::span<const std::uint8_t> bulk);

// Input reports needed for a reply of payload length n: the header report, then payload,
// checksum and end byte 64 bytes a report. A payload of 64k + 63 bytes leaves room for the
// checksum only, and the end byte comes in a report of its own.
constexpr std::size_t HidReportsForPayload(std::size_t n) {
    return 1 + (n + 2 + kHidReportData - 1) / kHidReportData;
}

// Rebuilds a reply frame from input reports, one report at a time.
class HidReplyAssembler {
public:
    enum class Result {
        Ignored,    // no reply starts with this report (no header, or an impossible length)
        InProgress, // part of a reply; more reports to come
        Complete,   // frame() holds the whole reply
    };

    Result feed(std::span<const std::uint8_t> report);
    void reset();
    bool inProgress() const { return inProgress_; }
    // The reply's N + 12 bytes after Complete.
    const std::vector<std::uint8_t>& frame() const { return frame_; }

private:
    std::vector<std::uint8_t> frame_;
    std::size_t length_ = 0; // payload length from the header
    bool inProgress_ = false;
};

// Splits a reply frame into the input reports a device sends (each 64 bytes, zero filled).
std::vector<std::array<std::uint8_t, kHidReportData>>
ReplyReports(std::span<const std::uint8_t> frame);

} // namespace protocol
