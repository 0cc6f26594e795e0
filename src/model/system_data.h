#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace model {

// Device-wide settings. The program reads bytes 0, 3 and 7 and carries the rest.
struct SystemData {
    static constexpr int kSize = 48;
    static constexpr int kCurrentGroup = 0;         // 1-20, 0 none
    static constexpr int kDeviceId = 3;             // 1-250, the user's numbering
    static constexpr int kTemperatureThreshold = 7; // index into "70'" ... "10'"
    static constexpr int kBlockSize = 8;            // bytes 0-7 go out as the system block
    static constexpr int kMinDeviceId = 1;
    static constexpr int kMaxDeviceId = 250;

    std::array<std::uint8_t, kSize> bytes{};

    std::span<const std::uint8_t, kBlockSize> systemBlock() const {
        return std::span<const std::uint8_t, kBlockSize>(bytes.data(), kBlockSize);
    }
};

// What in bytes 0-7 cannot go back to a unit: an id that would put it off the bus, a threshold
// that names no entry of the list. Each as the user is told it ("device id 0"); nothing when
// the block may go out.
std::vector<std::string> UnsafeSystemBlock(const SystemData& data);

} // namespace model
