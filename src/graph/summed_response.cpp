/*
 * Designs the filters of a group image once and then adds up the speakers' complex responses at
 * whichever frequencies are wanted. Building a Sum does the reading: the bridge mode picks the
 * speakers, muted ones are dropped, and the others keep their filters, signed factor and delay.
 * After that, evaluation only multiplies and adds. Both entry points build their own Sum and ask
 * empty() first, so that silence is told apart from a response.
 */
#include "graph/summed_response.h"

#include "graph/evaluation.h"
#include "model/block_map.h"
#include "model/channel_values.h"
#include "model/strip_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace graph {

namespace {

constexpr std::size_t kMaxSpeakers = 3; // one per output, without a bridge
// Two crossovers and the bands.
constexpr std::size_t kChainSections = 2 * Cascade{}.size() + model::kBandCount;

// The sections of a channel's crossovers and bands that do something.
class Chain {
public:
    Chain() = default;
    // The sections are multiplied together, so their order does not matter. At most 4 + 4 + 10 =
    // 18 are added, which is the array's capacity.
    Chain(const model::GroupImage& image, int channel) {
        const model::Crossover hpf = model::ReadHpf(image, channel);
        const model::Crossover lpf = model::ReadLpf(image, channel);
        for (const BiquadSection& s : DesignHpf(hpf.freqIndex, hpf.type))
            add(s);
        for (const BiquadSection& s : DesignLpf(lpf.freqIndex, lpf.type))
            add(s);
        for (int b = 0; b < model::kBandCount; ++b)
            add(DesignBand(model::ReadBand(image, channel, b)));
    }

    // Takes the cosine and sine ready-made, so one pair serves every section. A chain with no
    // sections gives 1.
    std::complex<double> at(double c, double s) const {
        std::complex<double> h = 1;
        for (std::size_t i = 0; i < size_; ++i)
            h *= detail::Ratio(detail::Terms(sections_[i], c, s));
        return h;
    }

private:
    void add(const BiquadSection& s) {
        if (!s.isUnity())
            sections_[size_++] = detail::Normalise(s);
    }

    std::array<detail::NormalSection, kChainSections> sections_{};
    std::size_t size_ = 0;
};

struct Output {
    Chain chain;
    // Holds just the sign until the loudest output is known.
    double factor;  // polarity times gain relative to the loudest sounding output
    double seconds; // delay
};

// One speaker: the output whose settings drive it, and twice the voltage when a bridged pair
// drives it.
struct Speaker {
    int settings;
    bool bridged;
};

struct Speakers {
    std::array<Speaker, kMaxSpeakers> list;
    std::size_t count;
};

// The speakers of a bridge mode.
constexpr Speakers SpeakersOf(int mode) {
    switch (mode) {
    case 1:
        return {{{{model::High, false}, {model::Low, true}}}, 2};
    case 2:
        return {{{{model::High, true}, {model::Low, false}}}, 2};
    case 3:
        // Low is listed twice: the bridged entry gets factor 1 and the other 0.5, so in phase they
        // give 1.5 times Low.
        return {{{{model::Low, true}, {model::Low, false}}}, 2};
    default:
        return {{{{model::High, false}, {model::Mid, false}, {model::Low, false}}}, 3};
    }
}

// Twice the voltage: +6.02 dB.
const double kBridgedDb = 20 * std::log10(2.0);

// The whole sum, designed once and evaluated at as many frequencies as needed.
class Sum {
public:
    explicit Sum(const model::GroupImage& image) : main_(image, model::Main) {
        std::array<double, kMaxSpeakers> db{};
        const Speakers speakers = SpeakersOf(model::ReadStrip(image, model::Main).bridge);
        for (std::size_t k = 0; k < speakers.count; ++k) {
            const Speaker& speaker = speakers.list[k];
            const int channel = speaker.settings;
            const model::Strip strip = model::ReadStrip(image, channel);
            // Only the mute of the output lending its settings counts: in mode 3, muting Low
            // silences both speakers.
            if (strip.muted())
                continue;
            const double sign = strip.inverted() ? -1 : 1;
            // Indexed by count_, not k, so levels stay in step with outputs_ when a muted speaker
            // is skipped.
            db[count_] =
                model::HeldStripGainDb(channel, strip.gain) + (speaker.bridged ? kBridgedDb : 0);
            outputs_[count_++] = {Chain(image, channel), sign,
                                  model::HeldStripDelayMs(strip.delay) / 1000};
        }
        if (count_ == 0)
            return;
        const double loudest = *std::max_element(db.begin(), db.begin() + count_);
        // Levels of 0 and -6.02 dB give factors 1 and 0.5; an inverted output keeps its minus
        // sign.
        for (std::size_t i = 0; i < count_; ++i)
            outputs_[i].factor *= std::pow(10.0, (db[i] - loudest) / 20);
    }

    bool empty() const { return count_ == 0; }

    // cos and sin of the evaluation angle of hz.
    std::complex<double> at(double hz, double c, double s) const {
        std::complex<double> total = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            const Output& o = outputs_[i];
            std::complex<double> h = o.factor * o.chain.at(c, s);
            // A delay turns the phase in proportion to hz: 1 ms at 500 Hz is half a turn, a factor
            // of -1.
            if (o.seconds != 0)
                h *= std::polar(1.0, -2 * std::numbers::pi * hz * o.seconds);
            total += h;
        }
        return main_.at(c, s) * total;
    }

private:
    Chain main_;
    std::array<Output, kMaxSpeakers> outputs_{};
    std::size_t count_ = 0;
};

} // namespace

std::complex<double> SummedAt(const model::GroupImage& image, double hz) {
    const Sum sum(image);
    if (sum.empty())
        return 0;
    const double w = 2 * std::numbers::pi * hz / detail::kSampleRate;
    return sum.at(hz, std::cos(w), std::sin(w));
}

bool SummedResponse(const Geometry& g, const model::GroupImage& image, Curve& out) {
    const Sum sum(image);
    if (sum.empty())
        return false;
    // No columns to fill, yet an output sounds, so the result is still true.
    if (g.lastColumn() < g.firstColumn())
        return true;
    const detail::ColumnGrid& grid = detail::GridFor(g);
    // Column 1103 is the last with an entry, 1062; a wider geometry must not write past it.
    const int last = std::min(g.lastColumn(), kCurveLength - 1 + 41);
    for (int x = g.firstColumn(); x <= last; ++x) {
        const auto k = static_cast<std::size_t>(x - 41);
        out[k] = detail::Level(std::abs(sum.at(grid.hz[k], grid.cosw[k], grid.sinw[k])));
    }
    return true;
}

} // namespace graph
