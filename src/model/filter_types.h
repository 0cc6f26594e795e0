#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The type codes of the equaliser bands and the crossover filters as the image stores them.
// Each code is also the item index of its drop-down list, so the texts are listed in code order.
namespace model {

// Type byte of an equaliser band: a peaking band, or a low or high shelf of 6 or 12 dB.
enum BandType : std::uint8_t { BandPeq = 0, BandLs6 = 1, BandLs12 = 2, BandHs6 = 3, BandHs12 = 4 };
inline constexpr int kBandTypeCount = 5;

inline constexpr std::array<std::string_view, kBandTypeCount> BandTypeTexts = {
    "PEQ", "LS6", "LS12", "HS6", "HS12",
};

// A crossover type code is 3 x slope + family.
enum CrossoverSlope : int { Slope12 = 0, Slope18 = 1, Slope24 = 2, Slope48 = 3 };
enum CrossoverFamily : int { FamilyButterworth = 0, FamilyLinkwitzRiley = 1, FamilyBessel = 2 };
inline constexpr int kCrossoverSlopeCount = 4;
inline constexpr int kCrossoverFamilyCount = 3;

enum CrossoverType : std::uint8_t {
    Butterworth12 = 0,
    LinkwitzRiley12 = 1,
    Bessel12 = 2,
    Butterworth18 = 3,
    LinkwitzRiley18 = 4,
    Bessel18 = 5,
    Butterworth24 = 6,
    LinkwitzRiley24 = 7,
    Bessel24 = 8,
    Butterworth48 = 9,
    LinkwitzRiley48 = 10,
    Bessel48 = 11,
};
inline constexpr int kCrossoverTypeCount = 12;

inline constexpr std::array<std::string_view, kCrossoverTypeCount> CrossoverTypeTexts = {
    "12db-Bworth", "12db-LR", "12db-Bessel", "18db-Bworth", "18db-LR", "18db-Bessel",
    "24db-Bworth", "24db-LR", "24db-Bessel", "48db-Bworth", "48db-LR", "48db-Bessel",
};

// Slope and family of a code 0-11, and the code of a slope and family.
constexpr CrossoverSlope SlopeOf(int code) {
    return static_cast<CrossoverSlope>(code / kCrossoverFamilyCount);
}
constexpr CrossoverFamily FamilyOf(int code) {
    return static_cast<CrossoverFamily>(code % kCrossoverFamilyCount);
}
constexpr CrossoverType CrossoverTypeOf(CrossoverSlope slope, CrossoverFamily family) {
    return static_cast<CrossoverType>(kCrossoverFamilyCount * slope + family);
}

// Steepness of a slope in dB per octave.
constexpr int SlopeDbPerOctave(CrossoverSlope slope) {
    constexpr std::array<int, kCrossoverSlopeCount> db = {12, 18, 24, 48};
    return db[static_cast<std::size_t>(slope)];
}

} // namespace model
