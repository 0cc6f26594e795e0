#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace model {

// Device-wide settings. The program reads bytes 0, 3 and 7 and carries the rest.
struct SystemData {
    static constexpr int kSize = 48;
    static constexpr int kCurrentGroup = 0;         // 1-20, 0 none
    static constexpr int kDeviceId = 3;             // 1-250, the user's numbering
    static constexpr int kTemperatureThreshold = 7; // index into "70'" ... "10'"
    static constexpr int kBlockSize = 8;            // bytes 0-7 go out as the system block

    std::array<std::uint8_t, kSize> bytes{};

    std::span<const std::uint8_t, kBlockSize> systemBlock() const {
        return std::span<const std::uint8_t, kBlockSize>(bytes.data(), kBlockSize);
    }
};

} // namespace model
