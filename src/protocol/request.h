#pragma once

#include "model/group_image.h"
#include "model/system_data.h"
#include "protocol/frame.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Requests as values: a request goes in, the frame comes back. Nothing is kept between two
// frames, so no frame can carry anything of the one before it.
namespace protocol {

using Frame = std::vector<std::uint8_t>;

struct Request {
    std::uint8_t deviceId = 0; // wire id (user id - 1); kBroadcastId reaches every device
    std::uint8_t kind = kKindRead;
    std::uint8_t index = 0;
    std::uint8_t command = 0;
    std::uint8_t subIndex = 0;
    std::vector<std::uint8_t> payload; // empty for a read

    static Request Read(std::uint8_t deviceId, std::uint8_t command, std::uint8_t index = 0,
                        std::uint8_t subIndex = 0);
    static Request Write(std::uint8_t deviceId, std::uint8_t command, std::uint8_t index,
                         std::uint8_t subIndex, std::span<const std::uint8_t> payload);
    static Request NameWrite(std::uint8_t deviceId, std::uint8_t group,
                             std::span<const std::uint8_t, kNamePayload> name);
    // The working group (CmdGroup, index 0) or a stored group (CmdStoredGroup, 1-20).
    static Request GroupWrite(std::uint8_t deviceId, std::uint8_t command, std::uint8_t index,
                              std::span<const std::uint8_t, kGroupPayload> group);

    bool operator==(const Request&) const = default;
};

// The ten bytes every frame starts with.
std::array<std::uint8_t, kHeadSize> AddSendstrHead(const Request& request);
// The whole frame: head, payload, checksum (XOR from the id on) and end byte.
Frame Encode(const Request& request);

// A group write goes out in two pieces under one checksum: the ten head bytes alone, then
// payload, checksum and end byte. Every other frame is one piece.
bool IsGroupWrite(std::span<const std::uint8_t> frame);
std::vector<std::span<const std::uint8_t>> FramePieces(std::span<const std::uint8_t> frame);

// The request of a write unit of the queue (block_request.h): a parameter block of the image,
// or the system block with the given device-wide bytes. Nothing for the units that send
// nothing, and for the name write, which has a dialogue of its own.
std::optional<Request> RequestForUnit(std::uint8_t deviceId, int unit,
                                      const model::GroupImage& image,
                                      const model::SystemData& system);

} // namespace protocol
