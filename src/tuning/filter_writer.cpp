/*
 * Writes a channel's bands as filter text and finds the design rate named in such text. The writer
 * appends one numbered line per band; the reader decodes the bytes and walks the lines. The note
 * the writer puts at the top ends in words the reader looks for, so an export reads back as 96000.
 */
#include "tuning/filter_writer.h"

#include "tuning/band_setting.h"
#include "tuning/filter_file.h"
#include "tuning/fit_text.h"

#include "model/block_map.h"
#include "model/scales.h"

#include <array>
#include <cstdio>

namespace tuning {

namespace {

// Text beyond 159 characters is cut; the newline is appended separately, so even a cut line ends.
void Line(std::string& out, const char* format, auto... values) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, values...);
    out.append(buf);
    out.append("\n");
}

// Printed with %s through data(), which needs the NUL that ends this literal.
constexpr std::string_view kNotes = "Notes:";

} // namespace

std::string WriteFilterText(const model::GroupImage& image, int channel) {
    std::string out;
    out.append("Filter Settings file\n\n");
    Line(out,
         "%s %s channel of a TQ710, each band as the cookbook filter the unit makes of "
         "it at 96 kHz",
         kNotes.data(), ChannelName(channel).c_str());
    out.append("Equaliser: Generic\n");
    for (int band = 0; band < model::kBandCount; ++band) {
        const std::optional<FileFilter> f = CookbookFilter(model::ReadBand(image, channel, band));
        if (!f) {
            // A band without a filter keeps its number: with band 3 empty, band 4 is still Filter
            // 4.
            Line(out, "Filter %2d: OFF None", band + 1);
            continue;
        }
        // The numbers by FileDecimal: printf's would take the locale's decimal comma.
        Line(out, "Filter %2d: ON  %-3s      Fc %8s Hz  Gain %5s dB  Q %7s", band + 1,
             f->type.c_str(), FileDecimal(f->fc, 2).c_str(), FileDecimal(f->gainDb, 1).c_str(),
             FileDecimal(f->q, QDecimals(f->q)).c_str());
    }
    return out;
}

std::optional<double> NamedDesignRate(std::string_view text) {
    struct Named {
        std::string_view words;
        double hz;
    };
    static constexpr std::array<Named, 3> kRates = {
        {{" at 44.1 kHz", 44100}, {" at 48 kHz", 48000}, {" at 96 kHz", 96000}}};
    // The file as the reader takes it: UTF-16 names its rate as UTF-8 does.
    const std::optional<std::string> decoded = DecodedText(text);
    if (!decoded)
        return std::nullopt;
    for (std::string_view line : TextLines(*decoded)) {
        // Trailing blanks would defeat the ends_with test.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!line.starts_with(kNotes))
            continue;
        // A note without a known rate is passed over; the first with one decides.
        for (const Named& r : kRates)
            if (line.ends_with(r.words))
                return r.hz;
    }
    return std::nullopt;
}

} // namespace tuning
