/*
 * Turns a finished ChannelFit into display text; it computes no fit and keeps no state between
 * calls. FitRows makes one row of strings per band, then per crossover present, with the file's
 * filter beside the unit's setting. FitTableText aligns those rows in columns and puts the
 * sentences on the largest error, the range left out and the preamp below them. Small formatters
 * in the unnamed namespace keep numbers and units written alike in rows and sentences.
 */
#include "tuning/fit_text.h"

#include "model/filter_types.h"
#include "model/scales.h"
#include "model/value_text.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tuning {

namespace {

std::string Number(double v) {
    return model::GeneralText(v);
}

// The types that carry a Q of their own; the others stand for Q 0.7071.
bool TakesQ(std::string_view type) {
    // Only the first word counts: without a space, find gives npos and substr keeps the whole
    // type.
    const std::string_view first = type.substr(0, type.find(' '));
    for (const std::string_view t : {"LSC", "HSC", "LPQ", "HPQ"}) {
        // The sizes must match first, as std::equal is given no end for t and would read past it
        // on a longer word.
        if (first.size() == t.size() &&
            std::equal(first.begin(), first.end(), t.begin(), [](char a, char b) {
                // Only the file's letter is raised to upper case, as the list is upper case
                // already: 'q' (113) becomes 'Q' (81).
                return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 32) : a) == b;
            }))
            return true;
    }
    return false;
}

std::string SourceText(const FileFilter& f) {
    std::string out = f.type;
    out.append(" ");
    out.append(Number(f.fc));
    out.append(" Hz");
    // Pass filters have no gain to show.
    if (f.kind != FilterKind::LowPass && f.kind != FilterKind::HighPass) {
        out.append(" ");
        out.append(Number(f.gainDb));
        out.append(" dB");
    }
    // A Q is written only where the type takes one and no slope is set, so the row doesn't show a
    // Q the filter's type has no place for.
    if (!f.slopeDb && (f.kind == FilterKind::Peak || TakesQ(f.type))) {
        out.append(" Q ");
        out.append(Number(f.q));
    }
    return out;
}

// As the band's fields show it: the type's item, frequency and gain with one decimal, the
// Q as the field writes it.
std::string BandText(const model::Band& s) {
    // The type indexes the table unchecked, so it must be a valid band type.
    std::string out(model::BandTypeTexts[static_cast<std::size_t>(s.type)]);
    out.append(" ");
    out.append(model::FixedText(s.freqHz()));
    out.append(" Hz ");
    out.append(model::FixedText(s.gainDb()));
    out.append(" dB");
    if (s.type == model::BandPeq) {
        out.append(" Q ");
        out.append(model::GeneralText(s.fieldQ()));
    }
    return out;
}

std::string CrossoverText(const model::Crossover& s) {
    std::string out(model::CrossoverTypeTexts[static_cast<std::size_t>(s.type)]);
    out.append(" ");
    out.append(model::FixedText(s.freqHz()));
    out.append(" Hz");
    return out;
}

std::string DbText(double db) {
    return model::FixedText(db, 2) + " dB";
}

// Widths count bytes. The size test also keeps the unsigned subtraction from wrapping; a longer
// text comes back whole.
std::string Pad(std::string s, std::size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

std::string RateText(double hz) {
    return model::GeneralText(hz / 1000) + " kHz";
}

} // namespace

std::string ChannelName(int channel) {
    static constexpr std::array<const char*, 4> kNames = {"Main", "High", "Mid", "Low"};
    // A channel outside 0-3 gives "?" instead of reading past the table.
    return channel >= 0 && channel < 4 ? kNames[static_cast<std::size_t>(channel)] : "?";
}

// The top of the columns compared, as the texts name it: 20 kHz, or where the design rate
// stops drawing what the unit does, to 100 Hz.
std::string ComparedTopText(const ChannelFit& fit) {
    if (fit.lastColumn >= kFitLastColumn)
        return RateText(20000);
    // At 44.1 kHz the limit of 16537.5 Hz becomes 165.375, rounds to 165 and reads "16.5 kHz".
    return RateText(std::round(DrawableTopHz(fit.designRate) / 100) * 100);
}

std::string LeftOutText(const ChannelFit& fit) {
    // The same test as in ComparedTopText, so both sentences agree on whether the range is cut
    // short.
    if (fit.lastColumn >= kFitLastColumn)
        return {};
    std::string out = "Left out above ";
    out.append(ComparedTopText(fit));
    out.append(": a ");
    out.append(RateText(fit.designRate));
    out.append(" design cannot draw what lies near its Nyquist frequency, ");
    out.append(RateText(fit.designRate / 2));
    out.append("; filters from there up are taken as the unit draws them.");
    return out;
}

std::string LargestErrorText(const ChannelFit& fit) {
    std::string out = "The channel's largest error, 20 Hz\u2013";
    out.append(ComparedTopText(fit));
    out.append(", design rate ");
    out.append(RateText(fit.designRate));
    out.append(": ");
    out.append(DbText(fit.largestErrorDb));
    out.append("; single bands may exceed it, as their errors partly cancel.");
    return out;
}

std::vector<FitRow> FitRows(const ChannelFit& fit) {
    std::vector<FitRow> rows;
    for (const BandFit& b : fit.bands) {
        FitRow r;
        // Bands count from 0 in the fit and from 1 in the text: band 2 reads "Band 3".
        r.band = "Band " + std::to_string(b.band + 1);
        r.file = SourceText(b.source);
        r.set = BandText(b.setting);
        if (b.setting.type == model::BandPeq)
            r.effectiveQ = model::FixedText(b.effectiveQ, 2);
        r.error = DbText(b.errorDb);
        r.flag = b.flag;
        rows.push_back(r);
    }
    // Pointers to the two optionals let one loop serve both without copying, high-pass first; an
    // empty one gives no row.
    for (const auto* c : {&fit.hpf, &fit.lpf}) {
        if (!*c)
            continue;
        const CrossoverFit& x = **c;
        FitRow r;
        r.band = x.highPass ? "High-pass" : "Low-pass";
        // Several filters forming one cascade share a row, joined by " + ".
        for (const FileFilter& f : x.sources) {
            if (!r.file.empty())
                r.file.append(" + ");
            r.file.append(SourceText(f));
        }
        r.set = CrossoverText(x.setting);
        r.error = DbText(x.errorDb);
        r.flag = x.flag;
        rows.push_back(r);
    }
    return rows;
}

std::string FitTableText(const ChannelFit& fit) {
    const std::vector<FitRow> rows = FitRows(fit);
    std::vector<std::array<std::string, 5>> cells;
    cells.push_back({"", "File", "Set", "Effective Q", "Error"});
    for (const FitRow& r : rows)
        cells.push_back({r.band, r.file, r.set, r.effectiveQ, r.error});
    std::array<std::size_t, 5> widths{};
    for (const auto& line : cells)
        for (std::size_t i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], line[i].size());
    std::string out;
    for (std::size_t n = 0; n < cells.size(); ++n) {
        std::string line;
        for (std::size_t i = 0; i < cells[n].size(); ++i) {
            if (i > 0)
                line.append("  ");
            // The last column stays unpadded, so a flag follows its error directly. Flags are no
            // column and don't widen the table.
            line.append(i + 1 < cells[n].size() ? Pad(cells[n][i], widths[i]) : cells[n][i]);
        }
        if (n > 0 && !rows[n - 1].flag.empty()) {
            line.append("  (");
            line.append(rows[n - 1].flag);
            line.append(")");
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out.append(line);
        out.append("\n");
    }
    out.append(LargestErrorText(fit));
    out.append("\n");
    const std::string leftOut = LeftOutText(fit);
    if (!leftOut.empty()) {
        out.append(leftOut);
        out.append("\n");
    }
    // Tests whether the file gave a preamp, not its value: one of 0 dB is still reported.
    if (fit.preampDb) {
        out.append("Preamp ");
        out.append(Number(*fit.preampDb));
        out.append(" dB in the file: not applied\n");
    }
    return out;
}

} // namespace tuning
