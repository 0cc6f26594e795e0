#include "tuning/filter_writer.h"

#include "tuning/band_setting.h"
#include "tuning/fit_text.h"

#include "model/block_map.h"
#include "model/scales.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tuning {

namespace {

// The rate the unit's sections run at: a frequency written into the file is the one whose
// angle the section has at this rate.
constexpr double kUnitRate = 96000;

struct Written {
    const char* type;
    double fc;
    double q;
};

double Hz(double w0) {
    return w0 * kUnitRate / (2 * std::numbers::pi);
}

// Frequency and Q of the cookbook section the unit's band is. A shelf's are read off its
// coefficients: the unit moves its shelves' frequencies and gives them a slope of its own.
Written Equivalent(const model::Band& s, double gainDb) {
    const graph::BiquadSection q = graph::DesignBand(s);
    if (s.type == model::BandPeq)
        return {"PK", Hz(std::acos(-q.a1 / 2)), EffectiveQ(s)};
    const double A = std::pow(10.0, gainDb / 40);
    const bool low = s.type == model::BandLs6 || s.type == model::BandLs12;
    // a0 + a2 = 2 ((A + 1) +- (A - 1) cos w0), a0 - a2 = 4 sqrt(A) alpha.
    const double half = (q.a0 + q.a2) / 2;
    const double c = low ? (half - (A + 1)) / (A - 1) : ((A + 1) - half) / (A - 1);
    const double w0 = std::acos(std::clamp(c, -1.0, 1.0));
    const double alpha = (q.a0 - q.a2) / (4 * std::sqrt(A));
    return {low ? "LSC" : "HSC", Hz(w0), std::sin(w0) / (2 * alpha)};
}

void Line(std::string& out, const char* format, auto... values) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, values...);
    out.append(buf);
    out.append("\n");
}

} // namespace

std::string WriteFilterText(const model::GroupImage& image, int channel) {
    std::string out;
    out.append("Filter Settings file\n\n");
    Line(out,
         "Notes: %s channel of a TQ710, each band as the cookbook filter the unit makes of "
         "it at 96 kHz",
         ChannelName(channel).c_str());
    out.append("Equaliser: Generic\n");
    for (int band = 0; band < model::kBandCount; ++band) {
        const model::Band s = model::ReadBand(image, channel, band);
        const double gain = s.gainDb();
        if (!s.knownType() || gain == 0) {
            Line(out, "Filter %2d: OFF None", band + 1);
            continue;
        }
        const Written w = Equivalent(s, gain);
        Line(out, "Filter %2d: ON  %-3s      Fc %8.2f Hz  Gain %5.1f dB  Q %7.4f", band + 1, w.type,
             w.fc, gain, w.q);
    }
    return out;
}

} // namespace tuning
