// The emulator's side of the line over arbitrary bytes: the request assembler on its own, a
// bus of three devices answering what arrives in serial deliveries, and the same bytes as
// USB output reports to the HID interface in front of a bus.
#include "fuzz_support.h"

#include "device/device_bus.h"
#include "device/hid_emulator.h"
#include "device/request_assembler.h"
#include "model/system_data.h"
#include "protocol/assembly.h"
#include "protocol/checksum.h"
#include "protocol/frame.h"
#include "protocol/hid_reports.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace {

using namespace protocol;
using Bytes = std::vector<std::uint8_t>;

bool HeaderAt(std::span<const std::uint8_t> bytes, std::size_t i) {
    return i + kHeaderLength <= bytes.size() && bytes[i] == kHeaderByte &&
           bytes[i + 1] == kHeaderByte && bytes[i + 2] == kHeaderByte;
}

// Nothing is lost or made up: the items and what is still buffered are the bytes given, in
// order. A frame passed every check; skipped bytes hide no header after their first byte,
// so no frame that may start there is thrown away.
void CheckRequestAssembler(std::span<const std::uint8_t> data) {
    device::RequestAssembler assembler;
    fuzz::Deliveries deliveries(data);
    Bytes taken;
    std::size_t given = 0;
    for (auto piece = deliveries.nextPiece(); !piece.empty(); piece = deliveries.nextPiece()) {
        assembler.append(piece);
        given += piece.size();
        while (auto item = assembler.next()) {
            const Bytes& b = item->bytes;
            FUZZ_CHECK(!b.empty());
            if (item->kind == device::RequestAssembler::Item::Frame) {
                FUZZ_CHECK(FrameIsSound(b));
                FUZZ_CHECK(b[kOffKind] == kKindRead || b[kOffKind] == kKindWrite);
                FUZZ_CHECK(DeclaredLength(b) <= kGroupPayload);
            } else {
                for (std::size_t i = 1; i < b.size(); ++i)
                    FUZZ_CHECK(!HeaderAt(b, i));
            }
            taken.insert(taken.end(), b.begin(), b.end());
        }
        // What waits is the start of a frame that cannot be judged yet.
        FUZZ_CHECK(assembler.buffered() < kGroupPayload + kFrameOverhead);
        FUZZ_CHECK(taken.size() + assembler.buffered() == given);
    }
    FUZZ_CHECK(std::equal(taken.begin(), taken.end(), data.begin()));
}

// A bus without devices, unpaced: everything is due at once.
device::BusOptions Options() {
    device::BusOptions options;
    options.ids = {};
    options.baud = 0;
    return options;
}

// Three demo units, made once: making their groups costs far more than a run of the target,
// and every run starts from a copy of them.
const std::vector<device::Device>& Units() {
    static const std::vector<device::Device> units = [] {
        std::vector<device::Device> d;
        for (int id : {1, 2, 17})
            d.push_back(device::MakeDevice(device::InitialState::Demo, id));
        return d;
    }();
    return units;
}

bool Echoes(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request) {
    return request[kOffKind] == kKindRead && request[kOffDeviceId] != kBroadcastId &&
           reply[kOffDeviceId] == request[kOffDeviceId] && reply[kOffIndex] == request[kOffIndex] &&
           reply[kOffCommand] == request[kOffCommand] &&
           reply[kOffSubIndex] == request[kOffSubIndex];
}

// A reply is a sound frame the program takes: the marker, the fields of a read it answers
// and the whole payload its handler reads.
void CheckReply(std::span<const std::uint8_t> reply) {
    FUZZ_CHECK(FrameIsSound(reply));
    FUZZ_CHECK(reply[kOffKind] == kReplyMarker);
    const DispatchEntry* e = FindDispatch(reply[kOffCommand]);
    FUZZ_CHECK(e != nullptr);
    FUZZ_CHECK(DeclaredLength(reply) == e->payloadLength);
    const Assembly a = AssembleReply(reply);
    FUZZ_CHECK(a.status == Assembly::Complete && a.dispatch);
    FUZZ_CHECK(a.frame.size() == reply.size());
    FUZZ_CHECK(LongEnoughFor(*e, a.frame));
}

// Reply bytes as whole frames, each answering one of the reads of that delivery, in order.
void CheckReplies(std::span<const std::uint8_t> out, const std::vector<Bytes>& requests) {
    std::size_t at = 0;
    std::size_t answered = 0;
    while (at < out.size()) {
        const auto rest = out.subspan(at);
        FUZZ_CHECK(rest.size() >= kFrameOverhead);
        const std::size_t size = DeclaredLength(rest) + kFrameOverhead;
        FUZZ_CHECK(size <= rest.size());
        const auto reply = rest.first(size);
        CheckReply(reply);
        // Devices that share an id all answer the same read.
        while (answered < requests.size() && !Echoes(reply, requests[answered]))
            ++answered;
        FUZZ_CHECK(answered < requests.size());
        at += size;
    }
}

void CheckBus(std::span<const std::uint8_t> data) {
    device::DeviceBus bus(Options());
    bus.devices() = Units();
    std::vector<Bytes> received;
    // The trace names every frame the bus took: what the replies of a delivery may answer.
    bus.setTrace(
        [&](device::SimTime, device::TraceDirection dir, std::span<const std::uint8_t> bytes) {
            if (dir == device::TraceDirection::Received)
                received.emplace_back(bytes.begin(), bytes.end());
        });
    fuzz::Deliveries deliveries(data);
    device::SimTime now{0};
    for (auto piece = deliveries.nextPiece(); !piece.empty(); piece = deliveries.nextPiece()) {
        now += std::chrono::milliseconds(3);
        received.clear();
        bus.receive(piece, now);
        const Bytes out = bus.takeDue(now);
        FUZZ_CHECK(bus.idle());
        CheckReplies(out, received);
        // No write puts a device where it can no longer be reached.
        for (const device::Device& d : bus.devices())
            FUZZ_CHECK(d.userId() >= model::SystemData::kMinDeviceId &&
                       d.userId() <= model::SystemData::kMaxDeviceId);
    }
}

// The same stream as output reports; the input reports coming back rebuild, as the program
// rebuilds them, into replies the program takes.
void CheckHid(std::span<const std::uint8_t> data) {
    device::HidEmulator emulator(Options());
    emulator.withBus([](device::DeviceBus& bus) { bus.devices() = Units(); });
    HidReplyAssembler assembler;
    for (std::size_t at = 0; at < data.size(); at += kHidReportData) {
        HidOutputReport report{};
        const std::size_t n = std::min(kHidReportData, data.size() - at);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, report.begin() + 1);
        FUZZ_CHECK(emulator.write(report));
        while (const auto input = emulator.read(std::chrono::milliseconds(0))) {
            const auto result = assembler.feed(*input);
            FUZZ_CHECK(result != HidReplyAssembler::Result::Ignored);
            if (result == HidReplyAssembler::Result::Complete)
                CheckReply(assembler.frame());
        }
    }
    // A reply is never left half sent.
    FUZZ_CHECK(!assembler.inProgress());
    // A report of another size or report id is refused.
    const std::array<std::uint8_t, kHidOutputReport> badId{1};
    FUZZ_CHECK(!emulator.write(badId));
    FUZZ_CHECK(!emulator.write(data.first(std::min(data.size(), kHidReportData))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    CheckRequestAssembler(bytes);
    CheckBus(bytes);
    CheckHid(bytes);
    return 0;
}
