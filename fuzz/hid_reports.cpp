// The HID reply assembly over arbitrary input reports: the input cut into 64-byte reports
// (the last one filled with zeros) and fed as the window's HID side feeds them.
#include "fuzz_support.h"

#include "protocol/assembly.h"
#include "protocol/frame.h"
#include "protocol/hid_reports.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using namespace protocol;
using Report = std::array<std::uint8_t, kHidReportData>;
using Result = HidReplyAssembler::Result;

bool StartsReply(const Report& r) {
    return r[0] == kHeaderByte && r[1] == kHeaderByte && r[2] == kHeaderByte &&
           DeclaredLength(r) <= kHidMaxPayload;
}

// A complete reply: its head as the header report brought it, then the following reports'
// bytes, as long as the head declares, in as many reports as a device sends for it.
void CheckComplete(const std::vector<std::uint8_t>& frame, std::span<const Report> reports) {
    FUZZ_CHECK(frame.size() >= kFrameOverhead);
    const std::size_t n = DeclaredLength(frame);
    FUZZ_CHECK(n <= kHidMaxPayload);
    FUZZ_CHECK(frame.size() == n + kFrameOverhead);
    FUZZ_CHECK(reports.size() == HidReportsForPayload(n));
    FUZZ_CHECK(std::equal(frame.begin(), frame.begin() + kHeadSize, reports[0].begin()));
    for (std::size_t at = kHeadSize, k = 1; at < frame.size(); at += kHidReportData, ++k) {
        const std::size_t len = std::min(kHidReportData, frame.size() - at);
        FUZZ_CHECK(k < reports.size());
        FUZZ_CHECK(std::equal(reports[k].begin(), reports[k].begin() + len,
                              frame.begin() + static_cast<std::ptrdiff_t>(at)));
    }

    // The window hands the frame to the reply assembly, which finds the same frame in it.
    const Assembly a = AssembleReply(frame);
    FUZZ_CHECK(a.status == Assembly::Complete);
    FUZZ_CHECK(a.frame.size() == frame.size());

    // Split as a device splits it, the frame comes back whole from as many reports.
    const auto again = ReplyReports(frame);
    FUZZ_CHECK(again.size() == HidReportsForPayload(n));
    HidReplyAssembler fresh;
    for (std::size_t k = 0; k < again.size(); ++k)
        FUZZ_CHECK(fresh.feed(again[k]) ==
                   (k + 1 < again.size() ? Result::InProgress : Result::Complete));
    FUZZ_CHECK(fresh.frame() == frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HidReplyAssembler assembler;
    bool inProgress = false;         // the window's flag of a reply being collected
    std::vector<Report> sinceHeader; // the reports of that reply so far
    for (std::size_t at = 0; at < size; at += kHidReportData) {
        Report report{};
        std::copy_n(data + at, std::min(kHidReportData, size - at), report.begin());
        if (!inProgress) {
            assembler.reset();
            sinceHeader.clear();
        }
        const Result result = assembler.feed(report);
        if (!inProgress) {
            // Only a header with a possible length starts a reply.
            FUZZ_CHECK((result == Result::Ignored) == !StartsReply(report));
            FUZZ_CHECK(result != Result::Complete);
        } else {
            // Once started, a reply takes every report until it is whole.
            FUZZ_CHECK(result != Result::Ignored);
        }
        FUZZ_CHECK(assembler.inProgress() == (result == Result::InProgress));
        if (result != Result::Ignored)
            sinceHeader.push_back(report);
        if (result == Result::Complete)
            CheckComplete(assembler.frame(), sinceHeader);
        inProgress = result == Result::InProgress;
    }
    return 0;
}
