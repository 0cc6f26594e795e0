#pragma once

#include "graph/geometry.h"
#include "graph/response.h"
#include "tuning/filter_file.h"

#include <string_view>
#include <vector>

// Measurements: REW's text export (comment lines start with '*'; columns frequency, SPL and
// an optional phase) and .frd files (frequency, dB, phase). Numbers are written with a
// decimal point, the columns separated by blanks, tabs, commas or semicolons, or with a
// decimal comma (REW in a European locale), the columns separated by blanks, tabs or
// semicolons. Text in UTF-8, 8 bits or UTF-16 with its byte order mark.
namespace tuning {

struct MeasurementPoint {
    double hz = 0;
    double db = 0;
};

struct Measurement {
    std::vector<MeasurementPoint> points; // sorted by frequency, no frequency twice
    std::vector<LineProblem> problems;    // lines that are no numbers, duplicates, ...
};

// A larger file is refused whole.
inline constexpr std::size_t kMeasurementMaxBytes = 1 << 20;
// Levels beyond this, in dB either way, are no measurement; holding them off keeps the
// interpolation and the mean finite.
inline constexpr double kMeasurementDbLimit = 1000;

// Comment lines start with '*', '#', '"' or ';'; blank lines are skipped. A row is a
// frequency above 0 Hz and a level, and what follows them (the phase) is not read. Rows
// that are not, and a frequency given again (the first is kept), are reported, as is a
// file with fewer than two points (at line 0). Problems are in line order.
// A file whose rows write their numbers both ways is not read: its one problem names the
// first row that differs from the way an earlier one wrote them. A text larger than
// kMeasurementMaxBytes, or bytes that are no text (see DecodedText), give one problem at
// line 0.
Measurement ReadMeasurement(std::string_view text);

// The measurement at every curve column of the geometry (entry k is column 41 + k, as a
// graph::Curve), in the graph's level unit, interpolated over log frequency and shifted so
// that its mean from 200 Hz to 2 kHz, averaged over log frequency, is 0. Columns outside the
// measured range are NaN. All NaN when the measurement does not cover 200 Hz - 2 kHz.
graph::Curve MeasurementColumns(const Measurement& m, const graph::Geometry& g);

} // namespace tuning
