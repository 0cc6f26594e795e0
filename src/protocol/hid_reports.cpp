#include "protocol/hid_reports.h"

#include <algorithm>

namespace protocol {

HidOutputReport ShortFrameReport(std::span<const std::uint8_t> frame) {
    HidOutputReport report{};
    const std::size_t n = std::min(frame.size(), kHidReportData);
    std::copy_n(frame.begin(), n, report.begin() + 1);
    return report;
}

std::vector<HidOutputReport> BulkBodyReports(std::span<const std::uint8_t> bulk) {
    std::vector<HidOutputReport> reports;
    for (std::size_t at = 0; at < bulk.size(); at += kHidReportData) {
        HidOutputReport report{};
        const std::size_t n = std::min(kHidReportData, bulk.size() - at);
        std::copy_n(bulk.begin() + static_cast<std::ptrdiff_t>(at), n, report.begin() + 1);
        reports.push_back(report);
    }
    if (!reports.empty())
        reports.push_back(reports.back());
    return reports;
}

void HidReplyAssembler::reset() {
    frame_.clear();
    length_ = 0;
    inProgress_ = false;
}

HidReplyAssembler::Result HidReplyAssembler::feed(std::span<const std::uint8_t> report) {
    if (!inProgress_) {
        if (report.size() < kHeadSize || report[0] != kHeaderByte || report[1] != kHeaderByte ||
            report[2] != kHeaderByte)
            return Result::Ignored;
        const std::size_t n = DeclaredLength(report);
        if (n > kHidMaxPayload)
            return Result::Ignored;
        frame_.assign(report.begin(), report.begin() + kHeadSize);
        length_ = n;
        inProgress_ = true;
        return Result::InProgress;
    }
    // Payload, checksum and end byte follow 64 bytes a report until the frame is whole; the
    // zeros that fill the last report are no part of it. Counting reports instead would end a
    // reply whose end byte spills into one more report without it.
    const std::size_t whole = length_ + kFrameOverhead;
    const std::size_t take = std::min({report.size(), kHidReportData, whole - frame_.size()});
    frame_.insert(frame_.end(), report.begin(), report.begin() + static_cast<std::ptrdiff_t>(take));
    if (frame_.size() < whole)
        return Result::InProgress;
    inProgress_ = false;
    return Result::Complete;
}

std::vector<std::array<std::uint8_t, kHidReportData>>
ReplyReports(std::span<const std::uint8_t> frame) {
    std::vector<std::array<std::uint8_t, kHidReportData>> reports;
    if (frame.size() < kFrameOverhead)
        return reports;
    std::array<std::uint8_t, kHidReportData> head{};
    std::copy_n(frame.begin(), kHeadSize, head.begin());
    reports.push_back(head);
    const auto rest = frame.subspan(kHeadSize);
    for (std::size_t at = 0; at < rest.size(); at += kHidReportData) {
        std::array<std::uint8_t, kHidReportData> r{};
        const std::size_t n = std::min(kHidReportData, rest.size() - at);
        std::copy_n(rest.begin() + static_cast<std::ptrdiff_t>(at), n, r.begin());
        reports.push_back(r);
    }
    // The payload filled its last report exactly: checksum and end byte come on their own.
    return reports;
}

} // namespace protocol
