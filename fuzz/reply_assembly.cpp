// Reply assembly as the window runs it, over arbitrary bytes: every delivery is appended to
// the receive buffer and assembled once; a complete frame goes through its handler's length
// judgement and, when it passes, its payload is read as that handler reads it.
#include "fuzz_support.h"

#include "admin/meter_text.h"
#include "model/preset_names.h"
#include "presets/name_text.h"
#include "presets/preset_file.h"
#include "protocol/assembly.h"
#include "protocol/frame.h"

#include <algorithm>
#include <vector>

namespace {

using namespace protocol;

// Every byte that has arrived of the header is a header byte.
bool HeaderSoFar(std::span<const std::uint8_t> rx) {
    const std::size_t n = std::min(rx.size(), kHeaderLength);
    return std::all_of(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n),
                       [](std::uint8_t b) { return b == kHeaderByte; });
}

void CheckAssembly(std::span<const std::uint8_t> rx, const Assembly& a) {
    if (a.status != Assembly::Complete) {
        FUZZ_CHECK(a.frame.empty());
        FUZZ_CHECK(!a.dispatch);
    }
    switch (a.status) {
    case Assembly::Dropped:
        // Only a buffer past the limit, or one that cannot start with a header, is emptied.
        FUZZ_CHECK(rx.size() > kRxLimit || !HeaderSoFar(rx));
        return;
    case Assembly::Incomplete:
        FUZZ_CHECK(rx.size() <= kRxLimit);
        FUZZ_CHECK(HeaderSoFar(rx));
        FUZZ_CHECK(rx.size() < kHeadSize || rx.size() < DeclaredLength(rx) + kFrameOverhead);
        return;
    case Assembly::Complete:
        break;
    }
    const auto f = a.frame;
    const ReplyHeader& h = a.header;
    FUZZ_CHECK(rx.size() <= kRxLimit);
    FUZZ_CHECK(HeaderSoFar(rx));
    // The frame is the start of the buffer, exactly as long as its head declares.
    FUZZ_CHECK(f.data() == rx.data());
    FUZZ_CHECK(f.size() <= rx.size());
    FUZZ_CHECK(f.size() >= kFrameOverhead);
    FUZZ_CHECK(f.size() == DeclaredLength(f) + kFrameOverhead);
    FUZZ_CHECK(f.size() == static_cast<std::size_t>(h.length) + kFrameOverhead);
    FUZZ_CHECK(h.deviceId == f[kOffDeviceId]);
    FUZZ_CHECK(h.index == f[kOffIndex]);
    FUZZ_CHECK(h.command == f[kOffCommand]);
    FUZZ_CHECK(h.subIndex == f[kOffSubIndex]);
    FUZZ_CHECK(h.endByte == f.back());
    FUZZ_CHECK(h.marker == (f.back() == kEndByte ? f[kOffKind] : 0));
    FUZZ_CHECK(a.dispatch == (f[kOffKind] == kReplyMarker && f.back() == kEndByte));

    // The frame on its own assembles to itself; one byte less of it is still awaited.
    const Assembly alone = AssembleReply(f);
    FUZZ_CHECK(alone.status == Assembly::Complete);
    FUZZ_CHECK(alone.frame.size() == f.size());
    FUZZ_CHECK(alone.dispatch == a.dispatch);
    FUZZ_CHECK(AssembleReply(f.first(f.size() - 1)).status == Assembly::Incomplete);

    const auto p = Payload(f);
    FUZZ_CHECK(p.size() == static_cast<std::size_t>(h.length));
    FUZZ_CHECK(p.empty() || p.data() == f.data() + kOffPayload);
}

// What each handler reads of a reply that passed its length judgement: the system data and
// the handshake copy the first 48 and 24 payload bytes, the others go through pure code.
void ReadAsHandler(const DispatchEntry& e, std::span<const std::uint8_t> frame) {
    const auto payload = Payload(frame);
    FUZZ_CHECK(payload.size() >= e.payloadLength);
    switch (e.handler) {
    case ReplyHandler::SystemData:
    case ReplyHandler::Version:
        break;
    case ReplyHandler::PresetNames:
        for (std::size_t g = 0; g < std::size_t{model::kGroupCount}; ++g) {
            const auto name =
                payload.subspan(g * std::size_t{model::kNameSize}).first<model::kNameSize>();
            const std::string text = presets::NameDisplayText(name);
            FUZZ_CHECK(text.empty() || text.size() == model::kNameSize);
        }
        break;
    case ReplyHandler::OneGroup:
    case ReplyHandler::StoredGroup: {
        // A group reply is what a preset file keeps: its record gives the group back.
        const std::string record = presets::RecordOfFrame(frame);
        FUZZ_CHECK(presets::IsRecord(record));
        const auto group = presets::RecordGroup(record);
        FUZZ_CHECK(std::equal(group.begin(), group.end(), payload.begin()));
        break;
    }
    case ReplyHandler::Meter:
        FUZZ_CHECK(admin::DecodeMeter(payload).has_value());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Deliveries deliveries({data, size});
    std::vector<std::uint8_t> rx;
    for (auto piece = deliveries.nextPiece(); !piece.empty(); piece = deliveries.nextPiece()) {
        rx.insert(rx.end(), piece.begin(), piece.end());
        const Assembly a = AssembleReply(rx);
        CheckAssembly(rx, a);
        if (a.status == Assembly::Incomplete)
            continue;
        if (a.status == Assembly::Complete && a.dispatch) {
            if (const DispatchEntry* e = FindDispatch(a.header.command)) {
                FUZZ_CHECK(e->command == a.header.command);
                if (LongEnoughFor(*e, a.frame))
                    ReadAsHandler(*e, a.frame);
                else
                    FUZZ_CHECK(static_cast<std::size_t>(a.header.length) < e->payloadLength);
            }
        }
        // Handled or not, a complete frame leaves the buffer with whatever followed it.
        rx.clear();
    }
    FUZZ_CHECK(rx.size() <= kRxLimit);
    return 0;
}
