/*
 * Lays out a device's reply in one growing buffer, closing it with a checksum over what was
 * already appended.
 */
#include "protocol/reply_frame.h"

#include "protocol/checksum.h"
#include "protocol/frame.h"

namespace protocol {

std::vector<std::uint8_t> BuildReplyFrame(std::uint8_t deviceId, std::uint8_t index,
                                          std::uint8_t command, std::uint8_t subIndex,
                                          std::span<const std::uint8_t> payload) {
    const auto length = static_cast<std::uint16_t>(payload.size());
    std::vector<std::uint8_t> f(kHeaderLength, kHeaderByte);
    f.reserve(payload.size() + kFrameOverhead);
    // The length goes high byte first, so a 640-byte payload gives 0x02, 0x80.
    for (std::uint8_t b :
         {deviceId, kReplyMarker, index, command, subIndex, static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length & 0xFF)})
        f.push_back(b);
    f.insert(f.end(), payload.begin(), payload.end());
    // Summed before the end byte is appended, so it covers the id through the last payload byte.
    f.push_back(XorSum(std::span(f).subspan(kOffDeviceId)));
    f.push_back(kEndByte);
    return f;
}

} // namespace protocol
