#include "tuning/band_setting.h"

#include "model/scales.h"

#include <algorithm>
#include <cmath>

namespace tuning {

double EffectiveQ(const model::Band& s) {
    if (s.type != model::BandPeq)
        return 0;
    // The bandwidth does not depend on the gain, but a flat band is designed as unity: take
    // the section of the same band at +1 dB.
    model::Band at = s;
    at.gainIndex = model::kGainIndexZero + 5;
    const graph::BiquadSection q = graph::DesignBand(at);
    // a0 = 1 + alpha / A and a1 = -2 cos w0 of the cookbook peaking section.
    const double A = std::pow(10.0, at.gainDb() / 40);
    const double alpha = A * (q.a0 - 1);
    const double c = -q.a1 / 2;
    return std::sqrt(std::max(0.0, 1 - c * c)) / (2 * alpha);
}

} // namespace tuning
