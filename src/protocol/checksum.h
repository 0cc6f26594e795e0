#pragma once

#include <cstdint>
#include <span>

namespace protocol {

// XOR of the bytes, starting from `seed`; a checksum built in pieces passes the sum so far.
std::uint8_t XorSum(std::span<const std::uint8_t> bytes, std::uint8_t seed = 0);

// The checksum a whole frame must carry: XOR of bytes 3 .. 9+N, from the device id up to the
// byte before the checksum. The frame is given whole, checksum and end byte included.
std::uint8_t FrameChecksum(std::span<const std::uint8_t> frame);

// Whether a whole frame passes the checks a receiver makes: header, declared length,
// checksum and end byte.
bool FrameIsSound(std::span<const std::uint8_t> frame);

} // namespace protocol
