/*
 * Turns request values into wire frames without keeping state between calls. The factory functions
 * fill a Request, Encode puts the head from AddSendstrHead before its payload and closes the
 * frame, and FramePieces decides from the finished bytes alone where to cut them. RequestForUnit
 * starts one step earlier, picking the payload from the model by queue unit.
 */
#include "protocol/request.h"

#include "protocol/block_request.h"
#include "protocol/checksum.h"

namespace protocol {

Request Request::Read(std::uint8_t deviceId, std::uint8_t command, std::uint8_t index,
                      std::uint8_t subIndex) {
    return {deviceId, kKindRead, index, command, subIndex, {}};
}

Request Request::Write(std::uint8_t deviceId, std::uint8_t command, std::uint8_t index,
                       std::uint8_t subIndex, std::span<const std::uint8_t> payload) {
    // The payload is copied, so the request stays valid when the caller's bytes change later.
    return {deviceId, kKindWrite, index, command, subIndex, {payload.begin(), payload.end()}};
}

Request Request::NameWrite(std::uint8_t deviceId, std::uint8_t group,
                           std::span<const std::uint8_t, kNamePayload> name) {
    return Write(deviceId, CmdPresetName, group, 0, name);
}

Request Request::GroupWrite(std::uint8_t deviceId, std::uint8_t command, std::uint8_t index,
                            std::span<const std::uint8_t, kGroupPayload> group) {
    return Write(deviceId, command, index, 0, group);
}

std::array<std::uint8_t, kHeadSize> AddSendstrHead(const Request& r) {
    const auto length = static_cast<std::uint16_t>(r.payload.size());
    return {kHeaderByte,
            kHeaderByte,
            kHeaderByte,
            r.deviceId,
            r.kind,
            r.index,
            r.command,
            r.subIndex,
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length & 0xFF)};
}

Frame Encode(const Request& r) {
    const auto head = AddSendstrHead(r);
    Frame f(head.begin(), head.end());
    f.reserve(r.payload.size() + kFrameOverhead);
    f.insert(f.end(), r.payload.begin(), r.payload.end());
    // The three leading header bytes stay out of the sum, and the end byte is not there yet.
    f.push_back(XorSum(std::span<const std::uint8_t>(f).subspan(kOffDeviceId)));
    f.push_back(kEndByte);
    return f;
}

bool IsGroupWrite(std::span<const std::uint8_t> frame) {
    // The size test comes first: it keeps the reads of kind and length inside the frame.
    return frame.size() == kGroupPayload + kFrameOverhead && frame[kOffKind] == kKindWrite &&
           DeclaredLength(frame) == kGroupPayload;
}

// The pieces are views into the caller's bytes, which must outlive them. A 652-byte group write
// gives 10 and 642 bytes.
std::vector<std::span<const std::uint8_t>> FramePieces(std::span<const std::uint8_t> frame) {
    if (!IsGroupWrite(frame))
        return {frame};
    return {frame.first(kHeadSize), frame.subspan(kHeadSize)};
}

std::optional<Request> RequestForUnit(std::uint8_t deviceId, int unit,
                                      const model::GroupImage& image,
                                      const model::SystemData& system) {
    const BlockRequest req = RequestForBlock(unit);
    switch (req.kind) {
    case BlockRequest::ParamBlock:
        return Request::Write(deviceId, req.command, 0, req.subIndex, image.block(unit));
    case BlockRequest::SystemBlock:
        return Request::Write(deviceId, req.command, 0, 0, system.systemBlock());
    // Both units end in an empty result, so the caller cannot tell from it which one it had.
    case BlockRequest::PresetName:
    case BlockRequest::Nothing:
        break;
    }
    return std::nullopt;
}

} // namespace protocol
