#include "tuning/band_setting.h"

#include "model/scales.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

namespace tuning {

namespace {

// A shelf does not use its Q; the import gives it the factory one.
constexpr int kShelfQIndex = 42;

double Hz(double w0) {
    return w0 * kUnitRate / (2 * std::numbers::pi);
}

// The value as the file reads what FileDecimal wrote of it.
double Written(double v, int decimals) {
    return FileNumber(FileDecimal(v, decimals)).value_or(v);
}

FileFilter Filter(FilterKind kind, const char* type, double fc, double gainDb, double q) {
    FileFilter f;
    f.kind = kind;
    f.type = type;
    f.fc = Written(fc, 2);
    f.gainDb = Written(gainDb, 1);
    f.q = Written(q, QDecimals(q));
    return f;
}

// The first index of 0..top whose value is not below the target, for values that grow with
// the index.
int Nearest(int top, double target, const auto& valueAt) {
    int lo = 0;
    int hi = top;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (valueAt(mid) < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// An index and its neighbours within 0..top, the index first.
std::vector<int> Around(int at, int top) {
    std::vector<int> out{at};
    for (int d = 1; d <= 2; ++d)
        for (const int i : {at - d, at + d})
            if (i >= 0 && i <= top)
                out.push_back(i);
    return out;
}

bool SameValues(const FileFilter& a, const FileFilter& b) {
    return a.kind == b.kind && a.fc == b.fc && a.gainDb == b.gainDb && a.q == b.q;
}

} // namespace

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

std::string FileDecimal(double v, int decimals) {
    std::array<char, 64> buf{};
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    return std::string(buf.data(), r.ptr);
}

int QDecimals(double q) {
    return q >= 1 ? 4 : q >= 0.1 ? 5 : 6;
}

std::optional<FileFilter> CookbookFilter(const model::Band& s) {
    const double gainDb = s.gainDb();
    if (!s.knownType() || gainDb == 0)
        return std::nullopt;
    const graph::BiquadSection q = graph::DesignBand(s);
    if (s.type == model::BandPeq)
        return Filter(FilterKind::Peak, "PK", Hz(std::acos(-q.a1 / 2)), gainDb, EffectiveQ(s));
    const double A = std::pow(10.0, gainDb / 40);
    const bool low = s.type == model::BandLs6 || s.type == model::BandLs12;
    // a0 + a2 = 2 ((A + 1) +- (A - 1) cos w0), a0 - a2 = 4 sqrt(A) alpha.
    const double half = (q.a0 + q.a2) / 2;
    const double c = low ? (half - (A + 1)) / (A - 1) : ((A + 1) - half) / (A - 1);
    const double w0 = std::acos(std::clamp(c, -1.0, 1.0));
    const double alpha = (q.a0 - q.a2) / (4 * std::sqrt(A));
    return Filter(low ? FilterKind::LowShelf : FilterKind::HighShelf, low ? "LSC" : "HSC", Hz(w0),
                  gainDb, std::sin(w0) / (2 * alpha));
}

std::optional<model::Band> BandWrittenAs(const FileFilter& f) {
    if (f.slopeDb || (f.kind != FilterKind::Peak && f.kind != FilterKind::LowShelf &&
                      f.kind != FilterKind::HighShelf))
        return std::nullopt;
    const int gainIndex = model::GainIndexOf(f.gainDb);
    // The gain is written as it is: it must be one of the unit's steps, and a flat band is
    // written OFF.
    if (gainIndex == model::kGainIndexZero ||
        Written(model::GainScale[static_cast<std::size_t>(gainIndex)], 1) != f.gainDb)
        return std::nullopt;
    const auto same = [&](const model::Band& s) {
        const std::optional<FileFilter> w = CookbookFilter(s);
        return w && SameValues(*w, f);
    };
    const bool low = f.kind == FilterKind::LowShelf;
    const std::array<model::BandType, 2> types =
        f.kind == FilterKind::Peak ? std::array{model::BandPeq, model::BandPeq}
        : low                      ? std::array{model::BandLs6, model::BandLs12}
                                   : std::array{model::BandHs6, model::BandHs12};
    for (const model::BandType type : types) {
        // A band's written frequency grows with its index and, for a peaking band, does not
        // depend on its Q; its Q grows with the Q index. Each is found by halving, then its
        // neighbours are compared exactly.
        model::Band s{type, 0, gainIndex, kShelfQIndex};
        s.freqIndex = Nearest(model::kFreqIndexMax, f.fc, [&](int fi) {
            model::Band t = s;
            t.freqIndex = fi;
            return CookbookFilter(t)->fc;
        });
        for (const int fi : Around(s.freqIndex, model::kFreqIndexMax)) {
            s.freqIndex = fi;
            if (type != model::BandPeq) {
                if (same(s))
                    return s;
                continue;
            }
            if (CookbookFilter(s)->fc != f.fc)
                continue;
            s.qIndex = Nearest(model::kCurveQIndexMax, f.q, [&](int qi) {
                model::Band t = s;
                t.qIndex = qi;
                return CookbookFilter(t)->q;
            });
            for (const int qi : Around(s.qIndex, model::kCurveQIndexMax)) {
                model::Band t = s;
                t.qIndex = qi;
                if (same(t))
                    return t;
            }
        }
        if (type == model::BandPeq)
            break;
    }
    return std::nullopt;
}

} // namespace tuning
