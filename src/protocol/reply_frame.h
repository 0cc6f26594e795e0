#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace protocol {

// A complete reply as a device sends it: the request's index and sub-index echoed, the reply
// marker 0x52 in the kind position, the payload, its checksum and the end byte.
std::vector<std::uint8_t> BuildReplyFrame(std::uint8_t deviceId, std::uint8_t index,
                                          std::uint8_t command, std::uint8_t subIndex,
                                          std::span<const std::uint8_t> payload);

} // namespace protocol
