#pragma once

#include <string_view>
#include <vector>

namespace model {

// The lines of a text as views into it: a line ends at CR LF, LF or CR; a break after the last
// line adds no empty line, a second one does. Line k (1-based) is entry k - 1. The preset files
// and the filter and measurement files are read by it alike.
std::vector<std::string_view> TextLines(std::string_view text);

} // namespace model
