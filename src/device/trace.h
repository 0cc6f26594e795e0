#pragma once

#include "device/meter.h"

#include <cstdint>
#include <span>
#include <string>

namespace device {

enum class TraceDirection {
    Received, // a sound request frame
    Skipped,  // received bytes that were no frame
    Sent,     // a reply as it went out (with any fault applied)
    Noise,    // bytes sent before a reply by the noise fault
};

// "   1234.567 RX A5 A5 A5 00 ...": milliseconds since the bus started, direction, bytes.
std::string FormatTraceLine(SimTime at, TraceDirection dir, std::span<const std::uint8_t> bytes);

} // namespace device
