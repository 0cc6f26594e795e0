#pragma once

#include <cstdint>

// Where every parameter lives in the 640-byte group image. A group is 80 blocks of 8
// bytes; blocks 0-74 belong to the four channels, 75-79 are a trailer nobody edits.
namespace model {

enum ChannelIndex : int { Main = 0, High = 1, Mid = 2, Low = 3 };
inline constexpr int kChannelCount = 4;
inline constexpr int kBandCount = 10;

inline constexpr int kBlockSize = 8;
inline constexpr int kBlockCount = 80;
inline constexpr int kImageSize = kBlockSize * kBlockCount; // 640
inline constexpr int kChannelBlockEnd = 75;                 // first trailer block

inline constexpr int kMainBlockCount = 18;
inline constexpr int kOutputBlockCount = 19;

// Write units beyond the image blocks.
inline constexpr int kWriteUnitCount = 82;
inline constexpr int kPresetNameUnit = 78;
inline constexpr int kSystemBlockUnit = 79;

// First block of a channel: Main 0, the outputs 19c - 1.
constexpr int ChannelBase(int channel) {
    return channel == Main ? 0 : 19 * channel - 1;
}
constexpr int ChannelBlockCount(int channel) {
    return channel == Main ? kMainBlockCount : kOutputBlockCount;
}

constexpr int StripBlock(int channel) {
    return ChannelBase(channel);
}
constexpr int FilterBlock(int channel) {
    return ChannelBase(channel) + 1;
}
// Outputs only; the Main input has no limiter.
constexpr int LimiterBlock(int channel) {
    return ChannelBase(channel) + 2;
}
// band 0-9; the outputs' bands sit one slot later, behind the limiter.
constexpr int BandBlock(int channel, int band) {
    return ChannelBase(channel) + (channel == Main ? 2 : 3) + band;
}

// Channel of a block 0-74, or -1 for the trailer and anything outside the image.
int ChannelOfBlock(int block);
// Slot of a block inside its channel (the sub-index of its write), or -1.
int SlotOfBlock(int block);

// Byte offsets inside the kinds of block.
namespace strip {
inline constexpr int Mute = 0;     // outputs: 0 sounding, 1 muted
inline constexpr int Polarity = 1; // 0 "+", 1 "-"
inline constexpr int Gain = 2;     // two bytes, gain position (model/strip_scale.h)
inline constexpr int Delay = 4;    // two bytes, delay position
inline constexpr int Bridge = 6;   // Main only: bridge mode 0-3
inline constexpr int Recoup = 7;   // Low only: bass compensation 0/1
} // namespace strip

namespace filter {
inline constexpr int HpfFreq = 0;
inline constexpr int HpfType = 1; // CrossoverType (model/filter_types.h)
inline constexpr int LpfFreq = 4;
inline constexpr int LpfType = 5; // CrossoverType
} // namespace filter

namespace limiter {
inline constexpr int Threshold = 0; // code 0-20, threshold = code - 20 dB
inline constexpr int Attack = 1;    // code 0-5
inline constexpr int Release = 2;   // code 0-7
} // namespace limiter

namespace band {
inline constexpr int Freq = 0;  // FreqScale index
inline constexpr int Type = 1;  // BandType (model/filter_types.h)
inline constexpr int Gain = 2;  // two bytes, GainScale index
inline constexpr int Spare = 4; // two bytes, carried
inline constexpr int Q = 6;     // two bytes, QScale index
} // namespace band

} // namespace model
