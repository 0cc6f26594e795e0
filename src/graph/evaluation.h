#pragma once

#include "graph/geometry.h"
#include "graph/response.h"

#include <array>
#include <cmath>
#include <complex>

// What every evaluation of the filters shares, so that the level curves, the complex
// responses and the summed curve work from the same numbers at the same frequencies.
namespace graph::detail {

inline constexpr double kSampleRate = 96000.0;

// A section divided through by a0.
struct NormalSection {
    double A1, A2, B0, B1, B2;
};

// The level unit of the whole graph.
inline double Level(double magnitude) {
    return 40 * std::log(magnitude) / std::log(101.0);
}

// The same level from the squared magnitude: half the logarithm takes the square root.
inline constexpr double kLevelPerLogPower = 4.3335813067106335; // 20 / ln 101
inline double LevelOfPower(double power) {
    return kLevelPerLogPower * std::log(power);
}

inline NormalSection Normalise(const BiquadSection& s) {
    return {s.a1 / s.a0, s.a2 / s.a0, s.b0 / s.a0, s.b1 / s.a0, s.b2 / s.a0};
}

// Numerator and denominator of H(e^jw), both multiplied by e^jw: b0 e^jw + b1 + b2 e^-jw
// over e^jw + A1 + A2 e^-jw, from cos w and sin w.
struct SectionTerms {
    std::complex<double> num;
    std::complex<double> den;
};

// The real and imaginary parts of both terms, for one column (V = double) or for several
// side by side (a vector of doubles, element by element the same operations): Terms and the
// level curves take them from here.
template <typename V> struct TermParts { V numRe, numIm, denRe, denIm; };

template <typename V> TermParts<V> Parts(const NormalSection& n, V c, V s) {
    return {n.B0 * c + n.B1 + n.B2 * c, n.B0 * s - n.B2 * s, c + n.A1 + n.A2 * c, s - n.A2 * s};
}

inline SectionTerms Terms(const NormalSection& n, double c, double s) {
    const TermParts<double> p = Parts(n, c, s);
    return {{p.numRe, p.numIm}, {p.denRe, p.denIm}};
}

// |num|^2 and |den|^2 as plain sums of squares: std::norm of a complex<double> goes through
// std::abs (a hypot) and squares it again.
template <typename V> V NumPower(const TermParts<V>& p) {
    return p.numRe * p.numRe + p.numIm * p.numIm;
}
template <typename V> V DenPower(const TermParts<V>& p) {
    return p.denRe * p.denRe + p.denIm * p.denIm;
}

// The section's response: the two terms divided.
inline std::complex<double> Ratio(const SectionTerms& t) {
    return t.num * std::conj(t.den) / std::norm(t.den);
}

// Frequency and the cosine and sine of the evaluation angle of every curve entry (entry k
// is column 41 + k); filled for the columns of the geometry that carry the curve.
struct ColumnGrid {
    Geometry g;
    std::array<double, kCurveLength> hz{};
    std::array<double, kCurveLength> cosw{};
    std::array<double, kCurveLength> sinw{};
};

// The grid depends on the geometry only; it is kept per thread and rebuilt when the
// geometry changes.
const ColumnGrid& GridFor(const Geometry& g);

} // namespace graph::detail
