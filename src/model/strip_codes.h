#pragma once

#include <array>
#include <string_view>

// The list-coded bytes of the strip and limiter blocks. Each code is the item index of its
// list; the window's lists and the command line's texts are made from these tables.
namespace model {

// Limiter threshold: code 0-20, threshold = code - 20 dB.
inline constexpr int kLimiterThresholdCodes = 21;
constexpr int LimiterThresholdDb(int code) {
    return code - (kLimiterThresholdCodes - 1);
}

// Limiter attack (code 0-5) and release (code 0-7) times in milliseconds.
inline constexpr std::array<double, 6> LimiterAttackMs = {0.5, 1, 5, 10, 20, 50};
inline constexpr std::array<double, 8> LimiterReleaseMs = {300,  400,  600,  800,
                                                           1000, 1200, 2000, 3000};

// Bridge mode of the outputs, byte 6 of the Main input's strip block.
inline constexpr std::array<std::string_view, 4> BridgeModeTexts = {
    "No BTL",
    "Low-mid BTL",
    "high-mid BTL",
    "Low-mid BTL high=low",
};

} // namespace model
