#pragma once

#include "tuning/band_setting.h"
#include "tuning/filter_file.h"

#include "model/group_image.h"

#include <optional>
#include <string>
#include <vector>

// The fit of a file's filters to a channel's ten bands and two crossovers. Responses are
// compared in dB at the graph's columns 101-682 (20 Hz - 20 kHz): the unit's by the graph's
// own design and evaluation, the file's as cookbook biquads at the design rate. Levels
// below -30 dB, under the graph's floor, count as -30.
//
// A design rate squeezes every filter's shape towards its Nyquist frequency, far more than
// the unit's 96 kHz does: what a 44.1 or 48 kHz design draws above three quarters of its
// Nyquist frequency no band of the unit can draw. Those columns are left out of every error,
// and a filter whose frequency lies there is taken as the unit's rate draws it.
//
// The crossovers are fitted to the file's pass filters alone, the bands to the file's
// peaking and shelving filters alone, so that neither is bent to make up for the other.
namespace tuning {

inline constexpr int kFitFirstColumn = 101;
inline constexpr int kFitLastColumn = 682;
inline constexpr int kFitColumns = kFitLastColumn - kFitFirstColumn + 1;

// The design rates offered; 48 kHz is REW's and Equalizer APO's usual one.
inline constexpr double kDefaultDesignRate = 48000;
bool IsDesignRate(double hz); // 44100, 48000 or 96000

// Three quarters of the design rate's Nyquist frequency: 18 kHz at 48 kHz, 16.5 kHz at
// 44.1 kHz; above it the design rate cannot draw what the unit does.
double DrawableTopHz(double designRate);
// The last column compared at a design rate: kFitLastColumn, or the last one not above
// DrawableTopHz.
int LastFitColumn(double designRate);

struct BandFit {
    int band = 0; // 0-9
    FileFilter source;
    model::Band setting;
    double effectiveQ = 0; // of the unit's band; shelves: 0
    double errorDb = 0;    // of this band against its filter alone
    // The filter is the one an export writes of this setting, at the unit's rate: the setting
    // is taken as it is, not fitted.
    bool exact = false;
    // Why the unit cannot follow this filter closely, or empty: a Q beyond the unit's
    // narrowest band, a band more than 1 dB off.
    std::string flag;
};

struct CrossoverFit {
    bool highPass = true;
    std::vector<FileFilter> sources; // the file's filters of this kind, as one cascade
    model::Crossover setting;
    double errorDb = 0;
    std::string flag;
};

struct ChannelFit {
    int channel = 0;
    double designRate = kDefaultDesignRate;
    int lastColumn = kFitLastColumn; // the columns compared end here (LastFitColumn)
    // The bands the file uses, in band order: by the file's numbers when each band filter has
    // one of its own, by frequency otherwise.
    std::vector<BandFit> bands;
    std::optional<CrossoverFit> hpf;
    std::optional<CrossoverFit> lpf;
    double largestErrorDb = 0; // the whole channel against the whole file
    std::optional<double> preampDb;
    // Why the file does not fit the channel (too many filters, crossovers the unit has no
    // type for), each with what would fit; empty when it fits.
    std::vector<std::string> refusals;
    bool fits() const { return refusals.empty(); }
};

// The starting point of the fit and what a user typing the file's values gets: the nearest
// index of each number, the file's Q taken as the Q the field shows.
ChannelFit TypedValues(const FilterFile& file, int channel, double designRate);

ChannelFit FitChannel(const FilterFile& file, int channel, double designRate = kDefaultDesignRate);

// All ten bands of the channel: the fitted ones as fitted, the others flat (0 dB, the rest
// of the band as it was); the crossovers only where the file has filters of their kind.
void ApplyFit(const ChannelFit& fit, model::GroupImage& image);

// The largest difference of the image's channel (its bands, and those crossovers the file
// has) from the file: how close what the unit holds comes.
double ChannelError(const FilterFile& file, const model::GroupImage& image, int channel,
                    double designRate);

} // namespace tuning
