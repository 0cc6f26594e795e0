#pragma once

#include "tuning/fit.h"

#include <string>

// The fit as the user reads it, in the import dialog and from tq710ctl: one line per band
// and crossover, then the channel's largest error, the range compared and the design rate.
namespace tuning {

struct FitRow {
    std::string band;       // "Band 3", "High-pass", "Low-pass"
    std::string file;       // "PK 110 Hz -8.5 dB Q 6.5"
    std::string set;        // "PEQ 110.0 Hz -8.6 dB Q 7.45" as the fields show them
    std::string effectiveQ; // "6.31", or "" for shelves and crossovers
    std::string error;      // "0.65 dB"
    std::string flag;
};

std::vector<FitRow> FitRows(const ChannelFit& fit);
// What the errors leave out at the fit's design rate, or empty where they take 20 Hz -
// 20 kHz whole: "Left out above 18 kHz: a 48 kHz design cannot draw what lies near its
// Nyquist frequency, 24 kHz; filters from there up are taken as the unit draws them."
std::string LeftOutText(const ChannelFit& fit);
// The error of the whole channel against the whole file, over the columns compared:
// "The channel's largest error, 20 Hz-20 kHz, design rate 96 kHz: 0.63 dB; single bands may
// exceed it, as their errors partly cancel." (an en dash between the frequencies).
std::string LargestErrorText(const ChannelFit& fit);
// The rows as a plain text table, the largest error (LargestErrorText), what is left out,
// and the preamp, when the file has one, as not applied.
std::string FitTableText(const ChannelFit& fit);
// "Main", "High", "Mid", "Low"
std::string ChannelName(int channel);

} // namespace tuning
