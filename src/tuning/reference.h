#pragma once

#include "tuning/filter_file.h"

#include <array>
#include <span>

// The response a file's filter stands for: cookbook biquads (RBJ) at the design rate. The
// coefficients and their evaluation are carried in long double: at low frequencies the
// magnitude is a small difference of terms near 4, and in double a narrow 45 Hz band at
// 96 kHz is off by a thousandth of a dB.
namespace tuning {

struct Biquad {
    long double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
};

Biquad ReferenceBiquad(const FileFilter& f, double designRate);

// |H| in dB at a frequency.
double BiquadDb(const Biquad& q, double hz, double rate);

} // namespace tuning
