#pragma once

#include "protocol/frame.h"

#include <cstddef>

// Payload of the meter reply (CmdMeter), kMeterPayload bytes:
//
//  offset  size  field
//  0       2     unused
//  2       2     temperature sensor reading, high byte first (unlike the image's values)
//  4       1     attenuation the device applies, in dB
//  5       3     three further values, shown as they come
namespace protocol::meter {

inline constexpr std::size_t kOffReading = 2;
inline constexpr std::size_t kOffAttenuation = 4;
inline constexpr std::size_t kOffValues = 5;
inline constexpr std::size_t kValueCount = 3;

static_assert(kOffValues + kValueCount == kMeterPayload);

} // namespace protocol::meter
