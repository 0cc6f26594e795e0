/*
 * Computes the response that a file's filter stands for. ReferenceBiquad turns the filter's kind,
 * frequency, gain and Q or slope into six coefficients, and BiquadDb gives their level at one
 * frequency. The coefficients are not divided by a0; the evaluation takes a ratio, in which a
 * common factor cancels. Both calls need the same rate, or the response shifts in frequency.
 */
#include "tuning/reference.h"

#include <cmath>
#include <numbers>

namespace tuning {

namespace {

// Shelf slope S of the cookbook from a slope in dB per octave: 12 dB is S = 1.
long double ShelfAlpha(const FileFilter& f, long double A, long double s) {
    // A slope takes precedence over the Q and must be above 0. At 12 dB the term in A drops out
    // and alpha is s * 0.7071, whatever the gain; at 6 dB and A = 1 the root is 2 and alpha is s.
    if (f.slopeDb) {
        const long double S = static_cast<long double>(*f.slopeDb) / 12;
        return s / 2 * std::sqrt((A + 1 / A) * (1 / S - 1) + 2);
    }
    return s / (2 * f.q);
}

} // namespace

Biquad ReferenceBiquad(const FileFilter& f, double designRate) {
    const long double w0 = 2 * std::numbers::pi_v<long double> * f.fc / designRate;
    const long double c = std::cos(w0);
    const long double s = std::sin(w0);
    // Divided by 40, not 20: A is the root of the amplitude gain, and the peak and shelves reach A
    // * A. For 6 dB, A is about 1.41 and the gain about 2.
    const long double A = std::pow(10.0L, static_cast<long double>(f.gainDb) / 40);
    switch (f.kind) {
    case FilterKind::Peak: {
        const long double alpha = s / (2 * f.q);
        return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};
    }
    case FilterKind::LowShelf: {
        const long double beta = 2 * std::sqrt(A) * ShelfAlpha(f, A, s);
        return {A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c),
                A * ((A + 1) - (A - 1) * c - beta), (A + 1) + (A - 1) * c + beta,
                -2 * ((A - 1) + (A + 1) * c),       (A + 1) + (A - 1) * c - beta};
    }
    case FilterKind::HighShelf: {
        const long double beta = 2 * std::sqrt(A) * ShelfAlpha(f, A, s);
        return {A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c),
                A * ((A + 1) + (A - 1) * c - beta), (A + 1) - (A - 1) * c + beta,
                2 * ((A - 1) - (A + 1) * c),        (A + 1) - (A - 1) * c - beta};
    }
    case FilterKind::LowPass: {
        const long double alpha = s / (2 * f.q);
        return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    }
    case FilterKind::HighPass: {
        const long double alpha = s / (2 * f.q);
        return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    }
    }
    // Reached only by a kind without a case above; the default coefficients pass everything
    // unchanged at 0 dB.
    return {};
}

double BiquadDb(const Biquad& q, double hz, double rate) {
    const long double w = 2 * std::numbers::pi_v<long double> * hz / rate;
    const long double c1 = std::cos(w);
    const long double c2 = std::cos(2 * w);
    // |b0 + b1 e^-jw + b2 e^-2jw|^2, and the same for the a's.
    const long double num = q.b0 * q.b0 + q.b1 * q.b1 + q.b2 * q.b2 +
                            2 * (q.b0 * q.b1 + q.b1 * q.b2) * c1 + 2 * q.b0 * q.b2 * c2;
    const long double den = q.a0 * q.a0 + q.a1 * q.a1 + q.a2 * q.a2 +
                            2 * (q.a0 * q.a1 + q.a1 * q.a2) * c1 + 2 * q.a0 * q.a2 * c2;
    // Both sums are squared magnitudes, hence 10 and not 20 times the logarithm.
    return static_cast<double>(10 * std::log10(num / den));
}

} // namespace tuning
