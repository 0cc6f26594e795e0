#include "tuning/measurement.h"

#include "model/value_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tuning {

namespace {

// The range the curve is levelled over.
constexpr double kMeanFromHz = 200;
constexpr double kMeanToHz = 2000;

// dB into the graph's level unit, 40 ln(m) / ln(101) with 20 log10(m) dB.
const double kLevelPerDb = 2 * std::log(10.0) / std::log(101.0);

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool IsComment(char c) {
    return c == '*' || c == '#' || c == '"' || c == ';';
}

// How a file writes its numbers: with a decimal point, its columns separated by blanks,
// tabs, commas or semicolons; or with a decimal comma, as REW does in a European locale,
// its columns separated by blanks, tabs or semicolons.
enum class Decimal { Point, Comma };

bool IsSeparator(char c, Decimal d) {
    return IsBlank(c) || c == ';' || (c == ',' && d == Decimal::Point);
}

// The first `n` fields of a row; fewer when the row has fewer.
std::vector<std::string_view> Fields(std::string_view row, std::size_t n, Decimal d) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < row.size() && fields.size() < n) {
        if (IsSeparator(row[i], d)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < row.size() && !IsSeparator(row[i], d))
            ++i;
        fields.push_back(row.substr(start, i - start));
    }
    return fields;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number with a decimal comma: "75,123", "-3", "2,5e3"; no point, and a comma only
// between digits.
std::optional<double> CommaNumber(std::string_view field) {
    if (field.find('.') != std::string_view::npos)
        return std::nullopt;
    const std::size_t comma = field.find(',');
    if (comma == std::string_view::npos)
        return FileNumber(field);
    if (comma == 0 || comma + 1 >= field.size() || !IsDigit(field[comma - 1]) ||
        !IsDigit(field[comma + 1]) || field.find(',', comma + 1) != std::string_view::npos)
        return std::nullopt;
    std::string point(field);
    point[comma] = '.';
    return FileNumber(point);
}

std::optional<double> NumberOf(std::string_view field, Decimal d) {
    return d == Decimal::Comma ? CommaNumber(field) : FileNumber(field);
}

// Whether a row writes its frequency or level with this decimal mark, both being numbers
// when read so.
bool Shows(std::string_view row, Decimal d) {
    const std::vector<std::string_view> fields = Fields(row, 2, d);
    if (fields.size() < 2 || !NumberOf(fields[0], d) || !NumberOf(fields[1], d))
        return false;
    const char mark = d == Decimal::Comma ? ',' : '.';
    return fields[0].find(mark) != std::string_view::npos ||
           fields[1].find(mark) != std::string_view::npos;
}

std::string NoNumber(std::string_view field) {
    std::string out = "expected a number, got \"";
    out.append(field);
    out.append("\"");
    return out;
}

struct Row {
    MeasurementPoint point;
    int line = 0;
};

// A row's frequency and level, or why the row has none.
std::string ReadRow(std::string_view text, Decimal d, Row& row) {
    const std::vector<std::string_view> fields = Fields(text, 2, d);
    if (fields.size() < 2)
        return "a row needs frequency and level";
    const std::optional<double> hz = NumberOf(fields[0], d);
    if (!hz)
        return NoNumber(fields[0]);
    const std::optional<double> db = NumberOf(fields[1], d);
    if (!db)
        return NoNumber(fields[1]);
    std::string why;
    if (!(*hz > 0)) {
        why = "frequency ";
        why.append(model::GeneralText(*hz));
        why.append(" Hz is not above 0 Hz");
        return why;
    }
    if (!(std::abs(*db) <= kMeasurementDbLimit)) {
        why = "level ";
        why.append(model::GeneralText(*db));
        why.append(" dB is out of range (");
        why.append(model::GeneralText(-kMeasurementDbLimit));
        why.append(" to ");
        why.append(model::GeneralText(kMeasurementDbLimit));
        why.append(" dB)");
        return why;
    }
    row.point = {*hz, *db};
    return {};
}

// The measurement between two neighbouring points: linear in log frequency. At a pair of
// frequencies too close for their logarithms to differ, the first point's level.
class Segment {
public:
    Segment(const MeasurementPoint& a, const MeasurementPoint& b)
        : a_(a), b_(b), from_(std::log(a.hz)), span_(std::log(b.hz) - from_) {}

    double at(double logHz) const {
        if (!(span_ > 0))
            return a_.db;
        const double t = std::clamp((logHz - from_) / span_, 0.0, 1.0);
        return a_.db + t * (b_.db - a_.db);
    }

private:
    MeasurementPoint a_;
    MeasurementPoint b_;
    double from_;
    double span_;
};

// The index of the point that starts the segment holding hz (front.hz <= hz <= back.hz):
// the last point at or below hz, the one before the last at the last.
std::size_t SegmentAt(const std::vector<MeasurementPoint>& p, double hz) {
    const auto above =
        std::upper_bound(p.begin(), p.end(), hz, [](double v, const auto& q) { return v < q.hz; });
    const auto i = static_cast<std::size_t>(above - p.begin());
    return std::min(i == 0 ? 0 : i - 1, p.size() - 2);
}

// The mean level in dB from `from` to `to` over log frequency: the integral of the
// piecewise linear measurement, a trapezoid per segment clipped to the range. The points
// must cover the range.
double MeanDb(const std::vector<MeasurementPoint>& p, double from, double to) {
    double area = 0;
    double width = 0;
    for (std::size_t i = SegmentAt(p, from); i + 1 < p.size() && p[i].hz < to; ++i) {
        const double lo = std::log(std::max(p[i].hz, from));
        const double hi = std::log(std::min(p[i + 1].hz, to));
        if (!(hi > lo))
            continue;
        const Segment segment(p[i], p[i + 1]);
        area += (hi - lo) * (segment.at(lo) + segment.at(hi)) / 2;
        width += hi - lo;
    }
    return width > 0 ? area / width : 0;
}

} // namespace

Measurement ReadMeasurement(std::string_view text) {
    Measurement m;
    if (text.size() > kMeasurementMaxBytes) {
        m.problems.push_back({0, "the file is larger than 1 MiB"});
        return m;
    }
    const std::optional<std::string> decoded = DecodedText(text);
    if (!decoded) {
        m.problems.push_back({0, std::string(kNotTextFile)});
        return m;
    }
    const std::vector<std::string_view> lines = TextLines(*decoded);
    // The rows, and the first that shows each decimal mark: a file writes them one way.
    std::vector<std::pair<int, std::string_view>> data;
    data.reserve(lines.size());
    int pointAt = 0;
    int commaAt = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int number = static_cast<int>(k + 1);
        std::string_view line = lines[k];
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        if (line.empty() || IsComment(line.front()))
            continue;
        data.emplace_back(number, line);
        if (pointAt == 0 && Shows(line, Decimal::Point))
            pointAt = number;
        if (commaAt == 0 && Shows(line, Decimal::Comma))
            commaAt = number;
    }
    if (pointAt != 0 && commaAt != 0) {
        const bool commaLater = commaAt > pointAt;
        std::string why = commaLater ? "a decimal comma, but line " : "a decimal point, but line ";
        why.append(std::to_string(commaLater ? pointAt : commaAt));
        why.append(commaLater ? " has a decimal point" : " has a decimal comma");
        why.append(": the file's numbers cannot be read one way");
        m.problems.push_back({std::max(pointAt, commaAt), std::move(why)});
        return m;
    }
    const Decimal decimal = commaAt != 0 ? Decimal::Comma : Decimal::Point;

    std::vector<Row> rows;
    rows.reserve(data.size());
    for (const auto& [number, line] : data) {
        Row row;
        row.line = number;
        std::string why = ReadRow(line, decimal, row);
        if (why.empty())
            rows.push_back(row);
        else
            m.problems.push_back({number, std::move(why)});
    }

    // Files list rising frequencies; a file that does not is taken in frequency order, and
    // of a frequency given twice the earlier line is kept.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.point.hz < b.point.hz; });
    m.points.reserve(rows.size());
    int keptLine = 0;
    for (const Row& r : rows) {
        if (!m.points.empty() && r.point.hz == m.points.back().hz) {
            std::string why = "frequency ";
            why.append(model::GeneralText(r.point.hz));
            why.append(" Hz given twice, first kept at line ");
            why.append(std::to_string(keptLine));
            m.problems.push_back({r.line, std::move(why)});
            continue;
        }
        m.points.push_back(r.point);
        keptLine = r.line;
    }
    if (m.points.size() < 2)
        m.problems.push_back({0, "the file has fewer than two points"});
    std::stable_sort(m.problems.begin(), m.problems.end(),
                     [](const LineProblem& a, const LineProblem& b) { return a.line < b.line; });
    return m;
}

graph::Curve MeasurementColumns(const Measurement& m, const graph::Geometry& g) {
    graph::Curve out;
    out.fill(std::numeric_limits<double>::quiet_NaN());
    const std::vector<MeasurementPoint>& p = m.points;
    if (p.size() < 2 || !(p.front().hz <= kMeanFromHz) || !(p.back().hz >= kMeanToHz))
        return out;
    const double meanDb = MeanDb(p, kMeanFromHz, kMeanToHz);
    constexpr int kFirstCurveColumn = 41;
    const int first = std::max(g.firstColumn(), kFirstCurveColumn);
    const int last = std::min(g.lastColumn(), kFirstCurveColumn + graph::kCurveLength - 1);
    // Columns rise in frequency: the first measured one searches for its segment, the later
    // ones walk on from there, and a segment's logarithms are taken once for all its columns.
    std::size_t i = 0;
    std::optional<Segment> segment;
    for (int x = first; x <= last; ++x) {
        const double hz = graph::XToFreq(g, x);
        if (!(hz >= p.front().hz && hz <= p.back().hz))
            continue;
        const std::size_t was = i;
        if (!segment)
            i = SegmentAt(p, hz);
        while (i + 2 < p.size() && p[i + 1].hz <= hz)
            ++i;
        if (!segment || i != was)
            segment.emplace(p[i], p[i + 1]);
        const double db = segment->at(std::log(hz));
        out[static_cast<std::size_t>(x - kFirstCurveColumn)] = (db - meanDb) * kLevelPerDb;
    }
    return out;
}

} // namespace tuning
