/*
 * Overwrites the strip, filter, limiter and band blocks of an image with fixed start values,
 * leaving its other blocks untouched.
 */
#include "model/defaults.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace model {

namespace {

using Block = std::array<std::uint8_t, kBlockSize>;

void put(GroupImage& image, int n, const Block& values) {
    std::copy(values.begin(), values.end(), image.block(n).begin());
}

// The frequency index steps by 10, from 0 for the first band to 90 for the tenth.
void putBands(GroupImage& image, int channel) {
    for (int b = 0; b < kBandCount; ++b)
        put(image, BandBlock(channel, b),
            {static_cast<std::uint8_t>(10 * b), 0, 120, 0, 120, 0, 42, 0});
}

} // namespace

void Init_value(GroupImage& image) {
    constexpr Block kStrip{0, 0, 0, 0, 0, 0, 0, 0};
    constexpr Block kFilter{0, 0, 0, 0, 240, 0, 0, 0};
    constexpr Block kLimiter{20, 0, 0, 0, 0, 0, 0, 0};
    for (int c : {High, Mid, Low}) {
        put(image, StripBlock(c), kStrip);
        put(image, FilterBlock(c), kFilter);
        put(image, LimiterBlock(c), kLimiter);
        putBands(image, c);
    }
    // Main gets no limiter: LimiterBlock(Main) is 2, the block of its first band.
    put(image, StripBlock(Main), kStrip);
    put(image, FilterBlock(Main), kFilter);
    putBands(image, Main);
}

} // namespace model
