#include "protocol/checksum.h"

#include "protocol/frame.h"

#include <algorithm>

namespace protocol {

std::uint8_t XorSum(std::span<const std::uint8_t> bytes, std::uint8_t seed) {
    for (std::uint8_t b : bytes)
        seed ^= b;
    return seed;
}

std::uint8_t FrameChecksum(std::span<const std::uint8_t> frame) {
    // Checksum and end byte follow the summed part; a frame too short to hold them has none.
    if (frame.size() < kOffDeviceId + 2)
        return 0;
    return XorSum(frame.subspan(kOffDeviceId, frame.size() - kOffDeviceId - 2));
}

bool FrameIsSound(std::span<const std::uint8_t> frame) {
    if (frame.size() < kFrameOverhead)
        return false;
    if (!std::all_of(frame.begin(), frame.begin() + kHeaderLength,
                     [](std::uint8_t b) { return b == kHeaderByte; }))
        return false;
    if (DeclaredLength(frame) + kFrameOverhead != frame.size())
        return false;
    return FrameChecksum(frame) == frame[frame.size() - 2] && frame.back() == kEndByte;
}

} // namespace protocol
