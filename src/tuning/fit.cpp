#include "tuning/fit.h"

#include "tuning/reference.h"

#include "graph/geometry.h"
#include "graph/response.h"
#include "model/block_map.h"
#include "model/field_values.h"
#include "model/scales.h"
#include "model/value_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace tuning {

namespace {

using Levels = std::array<double, kFitColumns>;

// A shelf does not use its Q; it keeps the factory one.
constexpr int kShelfQIndex = 42;
// Levels below the graph's floor are not told apart.
constexpr double kFloorDb = -30;
// A band or crossover further than this from its filter is flagged.
constexpr double kFlagDb = 1.0;
// The crossovers take up to four second-order filters, as 12, 24 or 48 dB per octave.
constexpr std::array<int, 5> kSlopeOfSections = {-1, model::Slope12, model::Slope24, -1,
                                                 model::Slope48};

// Computed on the first call and kept, since the searches ask for the same columns again and
// again. Entry i belongs to graph column kFitFirstColumn + i, the offset SectionLevels and
// Objective use too; the three must agree or the curves would be compared at shifted frequencies.
const std::array<double, kFitColumns>& ColumnHz() {
    static const std::array<double, kFitColumns> hz = [] {
        std::array<double, kFitColumns> t{};
        for (int i = 0; i < kFitColumns; ++i)
            t[static_cast<std::size_t>(i)] =
                graph::XToFreq(graph::DefaultGeometry(), kFitFirstColumn + i);
        return t;
    }();
    return hz;
}

// The rate a filter is drawn at: the design rate, or the unit's where the design rate
// cannot draw it.
double DrawnRate(const FileFilter& f, double designRate) {
    return f.fc >= DrawableTopHz(designRate) ? kUnitRate : designRate;
}

Levels ReferenceLevels(const FileFilter& f, double designRate) {
    const double rate = DrawnRate(f, designRate);
    const Biquad q = ReferenceBiquad(f, rate);
    Levels out{};
    const auto& hz = ColumnHz();
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = BiquadDb(q, hz[i], rate);
    return out;
}

void AddTo(Levels& sum, const Levels& part) {
    for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] += part[i];
}

// A unity section keeps the zeros it starts with, which is 0 dB in each column, so nothing has to
// be evaluated.
Levels SectionLevels(const graph::BiquadSection& s) {
    Levels out{};
    if (!s.isUnity())
        graph::SectionDecibels(graph::DefaultGeometry(), s, kFitFirstColumn, kFitLastColumn, out);
    return out;
}

Levels BandLevels(const model::Band& s) {
    return SectionLevels(graph::DesignBand(s));
}

Levels CrossoverLevels(const model::Crossover& s, bool highPass) {
    const graph::Cascade c =
        highPass ? graph::DesignHpf(s.freqIndex, s.type) : graph::DesignLpf(s.freqIndex, s.type);
    Levels out{};
    for (const auto& section : c)
        if (!section.isUnity())
            AddTo(out, SectionLevels(section));
    return out;
}

// Applied to both sides before subtracting: -50 dB against -80 dB counts as no error, and -28 dB
// against -50 dB counts as 2 dB, not 22. Without it the deep stop band of a crossover would decide
// the fit.
double Floored(double db) {
    return std::max(db, kFloorDb);
}

// How many of the columns are compared at a design rate.
std::size_t ComparedColumns(double designRate) {
    return static_cast<std::size_t>(LastFitColumn(designRate) - kFitFirstColumn + 1);
}

// The largest difference of unit from target over the first n columns, both held at the
// floor.
double LargestError(const Levels& unit, const Levels& target, std::size_t n) {
    double worst = 0;
    for (std::size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(Floored(unit[i]) - Floored(target[i])));
    return worst;
}

bool IsBandKind(FilterKind k) {
    return k == FilterKind::Peak || k == FilterKind::LowShelf || k == FilterKind::HighShelf;
}

// The field Q that makes the unit's band the cookbook Q at low frequencies: the unit takes
// twice the bandwidth of its curve Q, sinh(2 asinh(1 / 2q)) = 1 / 2Q.
int QIndexForCookbookQ(double q) {
    // The relation above solved for the curve Q. For a cookbook Q of 1: asinh(0.5) is 0.481, half
    // of that 0.241, its sinh 0.243, and 1 / (2 * 0.243) gives a curve Q of about 2.06. The search
    // then takes the nearest entry among the first kQCount of the scale.
    const double curveQ = 1 / (2 * std::sinh(std::asinh(1 / (2 * q)) / 2));
    return std::clamp(
        model::NearestIndex(std::span(model::CurveQScale).first(model::kQCount), curveQ), 0,
        model::kQIndexMax);
}

// As the band fields take a typed number: held to the range, then the nearest step.
int FreqIndexFor(double hz) {
    return model::NearestCode(model::Coding::Freq, model::Main, hz);
}
int GainIndexFor(double db) {
    return model::NearestCode(model::Coding::Gain, model::Main, db);
}

bool InRange(const model::Band& s) {
    return s.freqIndex >= 0 && s.freqIndex <= model::kFreqIndexMax && s.gainIndex >= 0 &&
           s.gainIndex <= model::kGainIndexMax && s.qIndex >= 0 && s.qIndex <= model::kQIndexMax;
}

// What a candidate band is measured against: its levels plus rest (the other bands, or
// nothing), against the target, over the first n columns. Most candidates of a search are
// worse than the best so far, and the column that showed it for the last one usually shows
// it for the next: that column is looked at first, and a candidate is given up at the first
// column that is no better than the bound.
class Objective {
public:
    Objective(const Levels& rest, const Levels& target, std::size_t n)
        : rest_(rest), target_(target), n_(n) {}

    // A candidate further than limitDb from the band's own filter is not taken, however it
    // helps the others: a band keeps its filter's shape.
    void keepNear(const Levels& own, double limitDb) {
        own_ = &own;
        ownLimitDb_ = limitDb;
    }

    // The candidate's largest error, exact when below bound; otherwise some value at least
    // bound (infinity for a candidate too far from its own filter).
    double error(const model::Band& s, double bound) const {
        const graph::SectionProbe probe(graph::DefaultGeometry(), graph::DesignBand(s));
        const auto unitAt = [&](std::size_t i) {
            return probe.decibelsAt(kFitFirstColumn + static_cast<int>(i));
        };
        const auto at = [&](std::size_t i) {
            return std::abs(Floored(unitAt(i) + rest_[i]) - Floored(target_[i]));
        };
        double worst = at(hint_);
        if (worst >= bound)
            return worst;
        for (std::size_t i = 0; i < n_; ++i) {
            if (i == hint_)
                continue;
            const double e = at(i);
            if (e >= bound) {
                hint_ = i;
                return e;
            }
            worst = std::max(worst, e);
        }
        if (own_) {
            for (std::size_t i = 0; i < n_; ++i)
                if (std::abs(Floored(unitAt(i)) - Floored((*own_)[i])) > ownLimitDb_)
                    return INFINITY;
        }
        return worst;
    }

private:
    const Levels& rest_;
    const Levels& target_;
    std::size_t n_;
    const Levels* own_ = nullptr;
    double ownLimitDb_ = INFINITY;
    // Mutable because error() is const yet updates it, so one Objective must not be shared between
    // threads.
    mutable std::size_t hint_ = 0;
};

// A pattern search over the band's indices: the cube of one step around the setting, then
// of two steps when one no longer improves.
model::Band Descend(model::Band start, double& startError, const Objective& o) {
    model::Band at = start;
    double best = startError;
    const int qSpan = at.type == model::BandPeq ? 1 : 0;
    for (int r = 1; r <= 2;) {
        model::Band next = at;
        double nextError = best;
        for (int df = -r; df <= r; ++df) {
            for (int dg = -r; dg <= r; ++dg) {
                for (int dq = -r * qSpan; dq <= r * qSpan; ++dq) {
                    if (std::max({std::abs(df), std::abs(dg), std::abs(dq)}) != r)
                        continue; // the inner cube was tried
                    model::Band s = at;
                    s.freqIndex += df;
                    s.gainIndex += dg;
                    s.qIndex += dq;
                    if (!InRange(s))
                        continue;
                    const double e = o.error(s, nextError);
                    if (e < nextError) {
                        nextError = e;
                        next = s;
                    }
                }
            }
        }
        if (nextError < best) {
            best = nextError;
            at = next;
            r = 1;
        } else {
            ++r;
        }
    }
    startError = best;
    return at;
}

// Anything but LowShelf is taken as a high shelf, so callers must rule out the other kinds first.
std::array<model::BandType, 2> ShelfTypes(FilterKind k) {
    if (k == FilterKind::LowShelf)
        return {model::BandLs6, model::BandLs12};
    return {model::BandHs6, model::BandHs12};
}

// The best setting of one band for one file filter.
model::Band FitBand(const FileFilter& f, const Levels& ref, std::size_t n, double& error) {
    static const Levels nothing{};
    const Objective o(nothing, ref, n);
    if (f.kind == FilterKind::Peak) {
        model::Band s{model::BandPeq, FreqIndexFor(f.fc), GainIndexFor(f.gainDb),
                      QIndexForCookbookQ(f.q)};
        error = o.error(s, INFINITY);
        return Descend(s, error, o);
    }
    // A shelf: both of the unit's shelves of that side, each from the best frequency of a
    // coarse walk, since the unit's shelf frequencies are not the cookbook's.
    model::Band best{};
    error = INFINITY;
    for (const model::BandType type : ShelfTypes(f.kind)) {
        model::Band s{type, FreqIndexFor(f.fc), GainIndexFor(f.gainDb), kShelfQIndex};
        double e = INFINITY;
        const int centre = s.freqIndex;
        for (int fi = std::max(0, centre - 36); fi <= std::min(model::kFreqIndexMax, centre + 36);
             fi += 4) {
            model::Band t = s;
            t.freqIndex = fi;
            const double te = o.error(t, e);
            if (te < e) {
                e = te;
                s = t;
            }
        }
        s = Descend(s, e, o);
        if (e < error) {
            error = e;
            best = s;
        }
    }
    return best;
}

// The narrowest band the unit makes at a frequency, as a cookbook Q.
double NarrowestQ(int freqIndex) {
    return EffectiveQ({model::BandPeq, freqIndex, model::kGainIndexZero, model::kQIndexMax});
}

struct Groups {
    std::vector<FileFilter> bands; // in band order
    std::vector<int> bandOf;       // the band each of them goes to
    std::vector<FileFilter> highPasses;
    std::vector<FileFilter> lowPasses;
};

// The band filters in the order of their numbers when each has a number of its own ("Filter
// 3:"); otherwise by frequency, from band 1. Numbered, a filter's number names its band, less
// one for each low- or high-pass numbered before it (those are the crossovers), when every
// band so named is one of the ten; otherwise they take the bands from band 1.
Groups Group(const FilterFile& file) {
    Groups g;
    for (const FileFilter& f : file.filters) {
        if (IsBandKind(f.kind))
            g.bands.push_back(f);
        else if (f.kind == FilterKind::HighPass)
            g.highPasses.push_back(f);
        else
            g.lowPasses.push_back(f);
    }
    std::vector<int> numbers;
    for (const FileFilter& f : g.bands)
        numbers.push_back(f.number);
    std::sort(numbers.begin(), numbers.end());
    const bool numbered = !numbers.empty() && numbers.front() > 0 &&
                          std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
    if (numbered)
        std::sort(g.bands.begin(), g.bands.end(),
                  [](const FileFilter& a, const FileFilter& b) { return a.number < b.number; });
    else
        std::stable_sort(g.bands.begin(), g.bands.end(),
                         [](const FileFilter& a, const FileFilter& b) { return a.fc < b.fc; });
    std::vector<int> named;
    for (const FileFilter& f : g.bands) {
        int before = 0;
        for (const auto* passes : {&g.highPasses, &g.lowPasses})
            for (const FileFilter& p : *passes)
                before += p.number > 0 && p.number < f.number;
        named.push_back(f.number - 1 - before);
    }
    // Numbers given twice over the kinds can name a band twice, or none.
    const bool asNamed =
        numbered && named.front() >= 0 && named.back() < model::kBandCount &&
        std::adjacent_find(named.begin(), named.end(), std::greater_equal<>()) == named.end();
    for (std::size_t i = 0; i < g.bands.size(); ++i)
        g.bandOf.push_back(asNamed ? named[i] : static_cast<int>(i));
    return g;
}

std::string Lines(const std::vector<FileFilter>& fs) {
    std::string out;
    for (const FileFilter& f : fs) {
        out.append(out.empty() ? "line " : ", ");
        out.append(std::to_string(f.line));
    }
    return out;
}

void CheckFits(const FilterFile& file, const Groups& g, ChannelFit& fit) {
    // Above half the rate, a cookbook filter is no filter: its angle has wrapped round.
    for (const FileFilter& f : file.filters) {
        if (f.fc < fit.designRate / 2)
            continue;
        std::string why = "line ";
        why.append(std::to_string(f.line));
        why.append(": Fc ");
        why.append(model::GeneralText(f.fc));
        why.append(" Hz is not below ");
        why.append(model::GeneralText(fit.designRate / 2));
        why.append(" Hz, half the design rate");
        fit.refusals.push_back(std::move(why));
    }
    if (g.bands.size() > static_cast<std::size_t>(model::kBandCount)) {
        std::string why = "the file has " + std::to_string(g.bands.size()) +
                          " peaking and shelving filters (" + Lines(g.bands) +
                          "); a channel has 10 bands: remove " +
                          std::to_string(g.bands.size() - model::kBandCount) + " of them";
        fit.refusals.push_back(why);
    }
    for (const auto* group : {&g.highPasses, &g.lowPasses}) {
        const std::size_t n = group->size();
        if (n == 0 || (n < kSlopeOfSections.size() && kSlopeOfSections[n] >= 0))
            continue;
        const bool high = group == &g.highPasses;
        std::string why = "the file has " + std::to_string(n) +
                          (high ? " high-pass" : " low-pass") + " filters (" + Lines(*group) +
                          "), " + std::to_string(12 * n) + " dB per octave; the channel's " +
                          (high ? "high-pass" : "low-pass") +
                          " takes 1, 2 or 4 of them (12, 24 or 48 dB per octave)";
        fit.refusals.push_back(why);
    }
}

Levels CascadeReference(const std::vector<FileFilter>& fs, double rate) {
    Levels sum{};
    for (const FileFilter& f : fs)
        AddTo(sum, ReferenceLevels(f, rate));
    return sum;
}

// The unit's crossover of the slope the file's filters make, of each family, at the best
// frequency of a walk and its refinement.
CrossoverFit FitCrossover(const std::vector<FileFilter>& fs, bool highPass, double rate) {
    const std::size_t n = ComparedColumns(rate);
    CrossoverFit fit;
    fit.highPass = highPass;
    fit.sources = fs;
    const Levels ref = CascadeReference(fs, rate);
    const auto slope = static_cast<model::CrossoverSlope>(kSlopeOfSections[fs.size()]);
    const int centre = FreqIndexFor(fs.front().fc);
    fit.errorDb = INFINITY;
    for (int family = 0; family < model::kCrossoverFamilyCount; ++family) {
        const auto type =
            model::CrossoverTypeOf(slope, static_cast<model::CrossoverFamily>(family));
        const auto errorAt = [&](int fi) {
            return LargestError(CrossoverLevels({fi, type}, highPass), ref, n);
        };
        int bestFi = centre;
        double best = errorAt(centre);
        for (int fi = std::max(0, centre - 40); fi <= std::min(model::kFreqIndexMax, centre + 40);
             fi += 4) {
            const double e = errorAt(fi);
            if (e < best) {
                best = e;
                bestFi = fi;
            }
        }
        const int around = bestFi;
        for (int fi = std::max(0, around - 3); fi <= std::min(model::kFreqIndexMax, around + 3);
             ++fi) {
            const double e = errorAt(fi);
            if (e < best) {
                best = e;
                bestFi = fi;
            }
        }
        if (best < fit.errorDb) {
            fit.errorDb = best;
            fit.setting = {bestFi, type};
        }
    }
    if (fit.errorDb > kFlagDb)
        fit.flag =
            "the unit's crossovers come no closer than " + model::FixedText(fit.errorDb, 2) + " dB";
    return fit;
}

void FlagBand(BandFit& b) {
    const bool peak = b.source.kind == FilterKind::Peak;
    if (peak) {
        const double reach = NarrowestQ(b.setting.freqIndex);
        if (b.source.q > reach)
            b.flag = "Q " + model::FixedText(b.source.q, 2) +
                     " is beyond the unit's narrowest band, Q " + model::FixedText(reach, 2);
    }
    if (b.errorDb > kFlagDb) {
        if (!b.flag.empty())
            b.flag.append("; ");
        b.flag.append(peak ? "the unit's bands come no closer than "
                           : "the unit's shelves come no closer than ");
        b.flag.append(model::FixedText(b.errorDb, 2));
        b.flag.append(" dB");
    }
}

// Everything the comparisons need: the file's whole response, its bands' part, the fitted
// crossovers' part, and how many columns count.
struct ChannelTarget {
    Levels target{};
    Levels bands{};
    Levels crossovers{};
    std::size_t n = kFitColumns;
};

ChannelTarget TargetOf(const FilterFile& file, double rate) {
    ChannelTarget t;
    t.n = ComparedColumns(rate);
    for (const FileFilter& f : file.filters) {
        const Levels own = ReferenceLevels(f, rate);
        AddTo(t.target, own);
        if (IsBandKind(f.kind))
            AddTo(t.bands, own);
    }
    return t;
}

// Cleared first, so a second call replaces the levels instead of adding to them. A missing
// crossover counts as 0 dB.
void SetCrossoverLevels(const ChannelFit& fit, ChannelTarget& t) {
    t.crossovers = {};
    if (fit.hpf)
        AddTo(t.crossovers, CrossoverLevels(fit.hpf->setting, true));
    if (fit.lpf)
        AddTo(t.crossovers, CrossoverLevels(fit.lpf->setting, false));
}

double WholeError(const ChannelFit& fit, const ChannelTarget& t) {
    Levels unit = t.crossovers;
    for (const BandFit& b : fit.bands)
        AddTo(unit, BandLevels(b.setting));
    return LargestError(unit, t.target, t.n);
}

// Each band in turn moved against the file's bands together, the others held, until no move
// of any band lowers their largest error; a band's move is taken only while it stays within
// 1 dB of its own filter (or as near as it started). The crossovers take no part: what they
// miss is theirs.
void JointPass(ChannelFit& fit, const ChannelTarget& t, double rate) {
    std::vector<Levels> own;
    std::vector<Levels> refs;
    std::vector<double> limits;
    Levels total{};
    for (const BandFit& b : fit.bands) {
        own.push_back(BandLevels(b.setting));
        refs.push_back(ReferenceLevels(b.source, rate));
        limits.push_back(std::max(kFlagDb, LargestError(own.back(), refs.back(), t.n)));
        AddTo(total, own.back());
    }
    double error = LargestError(total, t.bands, t.n);
    for (int sweep = 0; sweep < 8; ++sweep) {
        bool moved = false;
        for (std::size_t n = 0; n < fit.bands.size(); ++n) {
            BandFit& b = fit.bands[n];
            if (b.exact)
                continue;
            Levels rest = total;
            for (std::size_t i = 0; i < rest.size(); ++i)
                rest[i] -= own[n][i];
            Objective o(rest, t.bands, t.n);
            o.keepNear(refs[n], limits[n]);
            double e = error;
            model::Band s = Descend(b.setting, e, o);
            if (b.source.kind != FilterKind::Peak) {
                // The other shelf of the same side, from the same place.
                for (const model::BandType type : ShelfTypes(b.source.kind)) {
                    if (type == s.type)
                        continue;
                    model::Band other = s;
                    other.type = type;
                    double oe = o.error(other, e);
                    if (oe >= e)
                        oe = o.error(other, INFINITY);
                    other = Descend(other, oe, o);
                    if (oe < e) {
                        e = oe;
                        s = other;
                    }
                }
            }
            if (e < error) {
                error = e;
                b.setting = s;
                own[n] = BandLevels(s);
                total = rest;
                AddTo(total, own[n]);
                moved = true;
            }
        }
        if (!moved)
            break;
    }
}

void Finish(ChannelFit& fit, double rate) {
    const std::size_t n = ComparedColumns(rate);
    for (BandFit& b : fit.bands) {
        b.effectiveQ = EffectiveQ(b.setting);
        b.errorDb = LargestError(BandLevels(b.setting), ReferenceLevels(b.source, rate), n);
        b.flag.clear();
        FlagBand(b);
    }
}

ChannelFit Start(const FilterFile& file, int channel, double rate, Groups& g) {
    ChannelFit fit;
    fit.channel = channel;
    fit.designRate = rate;
    fit.lastColumn = LastFitColumn(rate);
    fit.preampDb = file.preampDb;
    g = Group(file);
    CheckFits(file, g, fit);
    return fit;
}

} // namespace

// Exact comparison is fine here, as these whole numbers have exact doubles; 44100.5 is turned
// down.
bool IsDesignRate(double hz) {
    return hz == 44100 || hz == 48000 || hz == 96000;
}

double DrawableTopHz(double designRate) {
    return 0.75 * designRate / 2;
}

int LastFitColumn(double designRate) {
    const double top = DrawableTopHz(designRate);
    int last = kFitLastColumn;
    while (last > kFitFirstColumn && graph::XToFreq(graph::DefaultGeometry(), last) > top)
        --last;
    return last;
}

ChannelFit TypedValues(const FilterFile& file, int channel, double designRate) {
    Groups g;
    ChannelFit fit = Start(file, channel, designRate, g);
    if (!fit.fits())
        return fit;
    for (std::size_t i = 0; i < g.bands.size(); ++i) {
        const FileFilter& f = g.bands[i];
        BandFit b;
        b.band = g.bandOf[i];
        b.source = f;
        const bool steep = !f.slopeDb || *f.slopeDb > 6;
        b.setting.type = f.kind == FilterKind::Peak ? model::BandPeq
                         : f.kind == FilterKind::LowShelf
                             ? (steep ? model::BandLs12 : model::BandLs6)
                             : (steep ? model::BandHs12 : model::BandHs6);
        b.setting.freqIndex = FreqIndexFor(f.fc);
        b.setting.gainIndex = GainIndexFor(f.gainDb);
        b.setting.qIndex = std::clamp(model::QIndexOf(f.q), 0, model::kQIndexMax);
        fit.bands.push_back(b);
    }
    for (const bool high : {true, false}) {
        const auto& fs = high ? g.highPasses : g.lowPasses;
        if (fs.empty())
            continue;
        CrossoverFit c;
        c.highPass = high;
        c.sources = fs;
        c.setting = {
            FreqIndexFor(fs.front().fc),
            model::CrossoverTypeOf(static_cast<model::CrossoverSlope>(kSlopeOfSections[fs.size()]),
                                   model::FamilyButterworth)};
        c.errorDb = LargestError(CrossoverLevels(c.setting, high), CascadeReference(fs, designRate),
                                 ComparedColumns(designRate));
        (high ? fit.hpf : fit.lpf) = c;
    }
    ChannelTarget t = TargetOf(file, designRate);
    SetCrossoverLevels(fit, t);
    fit.largestErrorDb = WholeError(fit, t);
    Finish(fit, designRate);
    return fit;
}

ChannelFit FitChannel(const FilterFile& file, int channel, double designRate) {
    Groups g;
    ChannelFit fit = Start(file, channel, designRate, g);
    if (!fit.fits())
        return fit;
    for (std::size_t i = 0; i < g.bands.size(); ++i) {
        BandFit b;
        b.band = g.bandOf[i];
        b.source = g.bands[i];
        // At the unit's own rate a filter written as one of its bands is that band: what an
        // export of the unit's bands reads back as.
        const std::optional<model::Band> exact =
            designRate == kUnitRate ? BandWrittenAs(b.source) : std::nullopt;
        b.exact = exact.has_value();
        double error = 0;
        b.setting = exact ? *exact
                          : FitBand(b.source, ReferenceLevels(b.source, designRate),
                                    ComparedColumns(designRate), error);
        fit.bands.push_back(b);
    }
    if (!g.highPasses.empty())
        fit.hpf = FitCrossover(g.highPasses, true, designRate);
    if (!g.lowPasses.empty())
        fit.lpf = FitCrossover(g.lowPasses, false, designRate);
    ChannelTarget t = TargetOf(file, designRate);
    SetCrossoverLevels(fit, t);
    JointPass(fit, t, designRate);
    fit.largestErrorDb = WholeError(fit, t);
    Finish(fit, designRate);
    return fit;
}

void ApplyFit(const ChannelFit& fit, model::GroupImage& image) {
    for (int band = 0; band < model::kBandCount; ++band) {
        model::Band flat = model::ReadBand(image, fit.channel, band);
        flat.gainIndex = model::kGainIndexZero;
        model::WriteBand(image, fit.channel, band, flat);
    }
    for (const BandFit& b : fit.bands) {
        model::Band s = b.setting;
        // A shelf does not use its Q index: the band keeps its own.
        if (s.type != model::BandPeq)
            s.qIndex = model::ReadBand(image, fit.channel, b.band).qIndex;
        model::WriteBand(image, fit.channel, b.band, s);
    }
    if (fit.hpf)
        model::WriteHpf(image, fit.channel, fit.hpf->setting);
    if (fit.lpf)
        model::WriteLpf(image, fit.channel, fit.lpf->setting);
}

double ChannelError(const FilterFile& file, const model::GroupImage& image, int channel,
                    double designRate) {
    const Groups g = Group(file);
    const ChannelTarget t = TargetOf(file, designRate);
    Levels unit{};
    for (int band = 0; band < model::kBandCount; ++band)
        AddTo(unit, BandLevels(model::ReadBand(image, channel, band)));
    if (!g.highPasses.empty())
        AddTo(unit, CrossoverLevels(model::ReadHpf(image, channel), true));
    if (!g.lowPasses.empty())
        AddTo(unit, CrossoverLevels(model::ReadLpf(image, channel), false));
    return LargestError(unit, t.target, t.n);
}

} // namespace tuning
