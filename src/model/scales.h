#pragma once

#include <array>
#include <cstddef>
#include <span>

// Every frequency, equaliser gain and Q travels and is stored as an index into one of
// these tables; the device never sees a physical value.
namespace model {

inline constexpr std::size_t kFreqCount = 244;
inline constexpr std::size_t kGainCount = 181;
inline constexpr std::size_t kQCount = 79;
inline constexpr std::size_t kCurveQCount = 180;

inline constexpr int kFreqIndexMax = 243;
inline constexpr int kGainIndexMax = 180;
inline constexpr int kQIndexMax = 78;
inline constexpr int kCurveQIndexMax = 179;

// Gain index of 0 dB, the factory gain of every band.
inline constexpr int kGainIndexZero = 120;

extern const std::array<double, kFreqCount> FreqScale;
extern const std::array<double, kGainCount> GainScale;
extern const std::array<double, kQCount> QScale;
// The Q the drawn peaking curve uses for a Q index; it is not the Q the user sees.
extern const std::array<double, kCurveQCount> CurveQScale;

// Nearest entry of a table. Ties go to the lower index, a value at or below the first
// entry gives 0; the differences are taken on the doubles, not their decimal spellings.
int NearestIndex(std::span<const double> table, double value);

// The callers clamp the value into the table's range first.
int FreqIndexOf(double hz);
int GainIndexOf(double db);
int QIndexOf(double q);

} // namespace model
