#include "model/strip_scale.h"

#include <algorithm>
#include <cmath>

namespace model {

namespace {

// Clamped before rounding: lround has no answer for what lies far outside a long.
int nearestPosition(double position, int maxPosition) {
    if (!(position > 0)) // also for NaN
        return 0;
    if (position >= maxPosition)
        return maxPosition;
    return static_cast<int>(std::lround(position));
}

} // namespace

// Divided last, so that the result is the double nearest to the true value: -0.2, not the
// -0.200000000000003 that position / 5.0 - 60 leaves for position 299.
double StripGainDb(int position) {
    return (position - kMainGainMax) / 5.0; // position 300 is 0 dB
}

// Also divided last: position x 0.0104 leaves 14.965600000000001 for position 1439, which
// the label writes as 14.9656 but a client reading the number sees as something else.
double StripDelayMs(int position) {
    return position * 104 / 10000.0;
}

double HeldStripGainDb(int channel, int position) {
    return StripGainDb(std::clamp(position, 0, StripGainMax(channel)));
}

double HeldStripDelayMs(int position) {
    return StripDelayMs(std::clamp(position, 0, kDelayMax));
}

int StripGainPosition(double db, int maxPosition) {
    return nearestPosition((db + 60.0) * 5.0, maxPosition);
}

int StripDelayPosition(double ms) {
    return nearestPosition(ms / 0.0104, kDelayMax);
}

} // namespace model
