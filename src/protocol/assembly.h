#pragma once

#include "protocol/frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace protocol {

// Received bytes are collected until they hold a whole frame. The caller appends every
// delivery and runs the assembly once per delivery.
inline constexpr std::size_t kRxLimit = 1000; // more than this is noise: dropped

struct ReplyHeader {
    int deviceId = 0;
    int marker = 0; // 0 when the end byte was wrong
    int index = 0;
    int command = 0;
    int subIndex = 0;
    int length = 0;
    int endByte = 0;
};

struct Assembly {
    enum Status {
        Incomplete, // keep the bytes, wait for more
        Dropped,    // not a frame (no header, too long): empty the buffer
        Complete,   // a whole frame: the link is alive; empty the buffer afterwards
    };
    Status status = Incomplete;
    ReplyHeader header;
    // Complete with a reply marker and the right end byte. The checksum is not checked:
    // the device's replies are taken as they come.
    bool dispatch = false;
    // The N + 12 bytes of the frame; whatever followed it is discarded with the buffer.
    std::span<const std::uint8_t> frame;
};

Assembly AssembleReply(std::span<const std::uint8_t> received);

// The received bytes begin with a whole frame, by the header and the length it declares: the
// reply can be taken now, without waiting for the line to fall quiet.
bool StartsWithWholeFrame(std::span<const std::uint8_t> received);

// What the bytes heard after a probe of an id say about it. A whole frame carrying the id
// (whatever its command, marker, checksum or end byte) means a device answers to it; bytes
// that form no whole frame mean a reply may have been spoilt, and nothing can be told.
enum class ProbeHeard {
    Nothing,     // no byte at all
    Id,          // a whole frame with the id
    OtherFrames, // only whole frames, none with the id
    Garbled,     // bytes that are no whole frame, and no frame with the id
};
ProbeHeard JudgeProbe(std::span<const std::uint8_t> heard, std::uint8_t id);

// Payload byte k of a frame.
inline std::span<const std::uint8_t> Payload(std::span<const std::uint8_t> frame) {
    return frame.size() < kFrameOverhead
               ? std::span<const std::uint8_t>{}
               : frame.subspan(kOffPayload, frame.size() - kFrameOverhead);
}

// The replies the program acts on, by command.
enum class ReplyHandler { SystemData, PresetNames, OneGroup, StoredGroup, Meter, Version };

struct DispatchEntry {
    std::uint8_t command;
    ReplyHandler handler;
    std::uint16_t payloadLength; // what a sound reply carries; a shorter one is dropped
    std::string_view name;
};

extern const std::array<DispatchEntry, 6> DispatchTable;
const DispatchEntry* FindDispatch(int command);

// Whether a complete frame carries the whole payload its handler reads. A shorter reply is
// dropped and the model keeps its values. The frame is judged, not the buffer it came in:
// bytes of a following frame are no payload.
bool LongEnoughFor(const DispatchEntry& entry, std::span<const std::uint8_t> frame);

} // namespace protocol
