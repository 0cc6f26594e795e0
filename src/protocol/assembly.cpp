/*
 * Finds whole frames in received bytes by the three header bytes and the big-endian length, then
 * matches replies to handlers by command. AssembleReply judges a buffer that grows between calls,
 * StartsWithWholeFrame answers early whether one is complete, and JudgeProbe scans for frames at
 * any position in what was heard. They keep no state and copy no bytes, so a returned frame is a
 * view that lasts only as long as the caller's buffer.
 */
#include "protocol/assembly.h"

namespace protocol {

const std::array<DispatchEntry, 6> DispatchTable = {{
    {CmdSystemData, ReplyHandler::SystemData, kSystemDataPayload, "Ack_R_AllSysData_proc"},
    {CmdPresetNames, ReplyHandler::PresetNames, kNamesPayload, "Ack_R_20_Username_proc"},
    {CmdGroup, ReplyHandler::OneGroup, kGroupPayload, "Ack_RW_One_Group_proc"},
    {CmdStoredGroup, ReplyHandler::StoredGroup, kGroupPayload, "Ack_Rw_20_Group_proc"},
    {CmdMeter, ReplyHandler::Meter, kMeterPayload, "Ack_Meter_proc"},
    {CmdVersion, ReplyHandler::Version, kVersionPayload, "Ack_Rcv_version_proc"},
}};

const DispatchEntry* FindDispatch(int command) {
    for (const auto& e : DispatchTable) {
        if (e.command == command)
            return &e;
    }
    return nullptr;
}

bool LongEnoughFor(const DispatchEntry& entry, std::span<const std::uint8_t> frame) {
    return frame.size() >= std::size_t{entry.payloadLength} + kFrameOverhead;
}

bool StartsWithWholeFrame(std::span<const std::uint8_t> rx) {
    if (rx.size() < kHeadSize || rx.size() > kRxLimit)
        return false;
    for (std::size_t i = 0; i < kHeaderLength; ++i) {
        if (rx[i] != kHeaderByte)
            return false;
    }
    return rx.size() >= DeclaredLength(rx) + kFrameOverhead;
}

ProbeHeard JudgeProbe(std::span<const std::uint8_t> heard, std::uint8_t id) {
    if (heard.empty())
        return ProbeHeard::Nothing;
    std::size_t covered = 0;
    bool frames = false;
    for (std::size_t i = 0; i + kHeadSize <= heard.size();) {
        const auto rest = heard.subspan(i);
        const bool header =
            rest[0] == kHeaderByte && rest[1] == kHeaderByte && rest[2] == kHeaderByte;
        const std::size_t total = header ? DeclaredLength(rest) + kFrameOverhead : 0;
        // A false header or a frame cut short moves the scan on by one byte, so a whole frame
        // behind noise is still found; the skipped bytes stay uncounted in covered.
        if (!header || total > rest.size()) {
            ++i;
            continue;
        }
        if (rest[kOffDeviceId] == id)
            return ProbeHeard::Id;
        frames = true;
        covered += total;
        i += total;
    }
    // Stray bytes outweigh the frames found: 20 covered bytes out of 23 heard give Garbled,
    // because the other three may be the remains of a reply.
    if (covered < heard.size())
        return ProbeHeard::Garbled;
    return frames ? ProbeHeard::OtherFrames : ProbeHeard::Nothing;
}

Assembly AssembleReply(std::span<const std::uint8_t> rx) {
    Assembly a;
    if (rx.size() > kRxLimit) {
        a.status = Assembly::Dropped;
        return a;
    }
    // A delivery may end inside the header itself; only bytes that cannot start a header
    // are noise.
    const std::size_t headerSeen = rx.size() < kHeaderLength ? rx.size() : kHeaderLength;
    for (std::size_t i = 0; i < headerSeen; ++i) {
        if (rx[i] != kHeaderByte) {
            a.status = Assembly::Dropped;
            return a;
        }
    }
    if (rx.size() < kHeadSize)
        return a; // the length field has not arrived

    ReplyHeader& h = a.header;
    h.deviceId = rx[kOffDeviceId];
    h.marker = rx[kOffKind];
    h.index = rx[kOffIndex];
    h.command = rx[kOffCommand];
    h.subIndex = rx[kOffSubIndex];
    h.length = static_cast<int>(DeclaredLength(rx));

    // A payload of 8 makes 20 bytes in all; with 19 the status stays Incomplete, though the header
    // fields are already filled in.
    const std::size_t total = static_cast<std::size_t>(h.length) + kFrameOverhead;
    if (rx.size() < total)
        return a;

    h.endByte = rx[total - 1];
    // A wrong end byte clears the marker, so the frame still counts as Complete but dispatch stays
    // false.
    if (h.endByte != kEndByte)
        h.marker = 0;
    a.status = Assembly::Complete;
    a.dispatch = h.marker == kReplyMarker;
    a.frame = rx.first(total);
    return a;
}

} // namespace protocol
