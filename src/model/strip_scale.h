#pragma once

#include "model/block_map.h"

// A channel strip stores its gain and delay as track bar positions, not as indices into a
// scale: gain in dB = position / 5 - 60, delay in ms = position x 0.0104.
namespace model {

inline constexpr int kMainGainMax = 300;   // -60 to 0 dB
inline constexpr int kOutputGainMax = 325; // -60 to +5 dB
inline constexpr int kDelayMax = 1440;     // 0 to 14.976 ms

// Highest gain position a channel stores.
constexpr int StripGainMax(int channel) {
    return channel == Main ? kMainGainMax : kOutputGainMax;
}

// The window shows these through GeneralText, which writes up to 15 digits: the arithmetic
// must land on the double nearest to the true value, or a label shows the error.
double StripGainDb(int position);
double StripDelayMs(int position);

// A stored position beyond the channel's range (0 .. StripGainMax, 0 .. kDelayMax) means the
// range's end, as the track bars and the summed curve hold it.
double HeldStripGainDb(int channel, int position);
double HeldStripDelayMs(int position);

// Nearest position to a gain or delay, held to 0 .. maxPosition (0 .. kDelayMax).
int StripGainPosition(double db, int maxPosition);
int StripDelayPosition(double ms);

} // namespace model
