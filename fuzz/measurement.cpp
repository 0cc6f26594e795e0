// The reader of measurement files (REW's text export, .frd) over arbitrary bytes, and the
// measurement at the graph's columns: points rise strictly and are finite, lines are
// numbered as the text has them, points read back as written (with decimal points or
// commas), and the columns are NaN or
// finite, within the measurement's own span of levels and unmoved by a shift of it.
#include "fuzz_support.h"

#include "tuning/measurement.h"

#include "graph/geometry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace {

// As in the filter texts: every CR, every LF not after a CR, and a last line without one; a
// UTF-8 byte order mark is no text.
int LineCount(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    int lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')))
            ++lines;
    if (!text.empty() && text.back() != '\r' && text.back() != '\n')
        ++lines;
    return lines;
}

// dB into the graph's level unit.
double Level(double db) {
    return db * 2 * std::log(10.0) / std::log(101.0);
}

void AppendNumber(std::string& out, double v) {
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), res.ptr);
}

void CheckPoints(const tuning::Measurement& m) {
    for (std::size_t i = 0; i < m.points.size(); ++i) {
        const tuning::MeasurementPoint& p = m.points[i];
        FUZZ_CHECK(std::isfinite(p.hz) && p.hz > 0);
        FUZZ_CHECK(std::isfinite(p.db) && std::abs(p.db) <= tuning::kMeasurementDbLimit);
        if (i > 0)
            FUZZ_CHECK(p.hz > m.points[i - 1].hz);
    }
}

void CheckReadsBack(const tuning::Measurement& m, bool commas) {
    std::string text = "* Freq(Hz) SPL(dB)\n";
    for (const tuning::MeasurementPoint& p : m.points) {
        const std::size_t from = text.size();
        AppendNumber(text, p.hz);
        text.push_back(';');
        AppendNumber(text, p.db);
        if (commas)
            std::replace(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), '.', ',');
        text.push_back('\n');
        if (text.size() > tuning::kMeasurementMaxBytes)
            return;
    }
    const tuning::Measurement again = tuning::ReadMeasurement(text);
    FUZZ_CHECK(again.points.size() == m.points.size());
    for (std::size_t i = 0; i < m.points.size(); ++i)
        FUZZ_CHECK(again.points[i].hz == m.points[i].hz && again.points[i].db == m.points[i].db);
    FUZZ_CHECK(again.problems.empty() == (m.points.size() >= 2));
}

void CheckColumns(const tuning::Measurement& m, const graph::Geometry& g, bool shifted) {
    const graph::Curve c = tuning::MeasurementColumns(m, g);
    const auto& p = m.points;
    const bool covered = p.size() >= 2 && p.front().hz <= 200 && p.back().hz >= 2000;
    if (!covered) {
        FUZZ_CHECK(std::all_of(c.begin(), c.end(), [](double v) { return std::isnan(v); }));
        return;
    }
    double lo = p.front().db;
    double hi = lo;
    for (const auto& q : p) {
        lo = std::min(lo, q.db);
        hi = std::max(hi, q.db);
    }
    // Interpolated and levelled by a mean of its own, no column strays beyond the span.
    const double reach = Level(hi - lo) * (1 + 1e-12) + 1e-9;
    for (std::size_t k = 0; k < c.size(); ++k) {
        const int x = 41 + static_cast<int>(k);
        const double hz = graph::XToFreq(g, x);
        const bool measured =
            x >= g.firstColumn() && x <= g.lastColumn() && hz >= p.front().hz && hz <= p.back().hz;
        FUZZ_CHECK(std::isnan(c[k]) != measured);
        if (measured)
            FUZZ_CHECK(std::isfinite(c[k]) && std::abs(c[k]) <= reach);
    }

    if (!shifted)
        return;
    // A measurement a few dB louder or quieter is the same curve.
    tuning::Measurement louder = m;
    for (auto& q : louder.points)
        q.db += 7.25;
    const graph::Curve same = tuning::MeasurementColumns(louder, g);
    const double tolerance = 1e-9 * (1 + std::max(std::abs(lo), std::abs(hi)));
    for (std::size_t k = 0; k < c.size(); ++k)
        FUZZ_CHECK(std::isnan(c[k]) ? std::isnan(same[k]) : std::abs(same[k] - c[k]) <= tolerance);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tuning::Measurement m = tuning::ReadMeasurement(bytes);
    if (bytes.size() > tuning::kMeasurementMaxBytes) {
        FUZZ_CHECK(m.points.empty());
        FUZZ_CHECK(m.problems.size() == 1 && m.problems.front().line == 0);
        return 0;
    }
    CheckPoints(m);
    const std::optional<std::string> decoded = tuning::DecodedText(bytes);
    if (!decoded) {
        FUZZ_CHECK(m.points.empty());
        FUZZ_CHECK(m.problems.size() == 1 && m.problems.front().why == tuning::kNotTextFile);
        return 0;
    }
    const std::string_view text = *decoded;
    // A file that writes its numbers both ways is refused at one line, and no more.
    const bool twoWays =
        m.problems.size() == 1 && m.problems.front().why.ends_with("cannot be read one way");
    if (twoWays)
        FUZZ_CHECK(m.points.empty() && m.problems.front().line > 0);

    const int lines = LineCount(text);
    int previous = 0;
    int lineZero = 0;
    for (const tuning::LineProblem& p : m.problems) {
        FUZZ_CHECK(p.line >= previous && p.line <= lines);
        previous = p.line;
        FUZZ_CHECK(!p.why.empty());
        lineZero += p.line == 0;
    }
    // The only problem of the file as a whole is having too few points.
    FUZZ_CHECK(lineZero == (m.points.size() < 2 && !twoWays ? 1 : 0));
    // Every line gives at most a point or a problem.
    FUZZ_CHECK(m.points.size() + m.problems.size() - static_cast<std::size_t>(lineZero) <=
               static_cast<std::size_t>(lines));

    CheckReadsBack(m, false);
    CheckReadsBack(m, true);
    CheckColumns(m, graph::DefaultGeometry(), true);
    // Wider than a curve holds: the columns past its end are left out.
    CheckColumns(m, graph::Geometry::Make(1400, 250), false);
    return 0;
}
