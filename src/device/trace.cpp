/*
 * Renders one piece of bus traffic as a line of text for the trace: time, direction and bytes. No
 * line end is added; that is left to the caller.
 */
#include "device/trace.h"

#include "protocol/hex.h"

#include <cstdio>

namespace device {

namespace {

const char* tag(TraceDirection dir) {
    switch (dir) {
    case TraceDirection::Received:
        return "RX";
    case TraceDirection::Skipped:
        return "RX-SKIPPED";
    case TraceDirection::Sent:
        return "TX";
    case TraceDirection::Noise:
        return "TX-NOISE";
    }
    return "?";
}

} // namespace

std::string FormatTraceLine(SimTime at, TraceDirection dir, std::span<const std::uint8_t> bytes) {
    char stamp[32];
    const auto us = at.count();
    // Splits microseconds into whole milliseconds and a rest padded to three digits: 1234005 gives
    // "1234.005", where an unpadded rest would read as .5. The fixed width of ten keeps the
    // columns aligned.
    std::snprintf(stamp, sizeof stamp, "%10lld.%03lld", static_cast<long long>(us / 1000),
                  static_cast<long long>(us % 1000));
    std::string line = stamp;
    line += ' ';
    line += tag(dir);
    line += ' ';
    line += protocol::ToSpacedHex(bytes);
    return line;
}

} // namespace device
