#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Lists of device ids as a user writes them: ids and ranges of ids between commas, "1-9,12".
namespace model {

struct IdListParse {
    std::vector<int> ids;        // ascending, each once
    std::vector<int> given;      // each once, in the order the text first names them
    std::optional<int> repeated; // the first id the text names twice, if any
    std::string error;           // empty when the text is a list; else what is wrong and where

    bool ok() const { return error.empty(); }
};

// Reads "1-9,12": each part an id or a range A-B of ids from SystemData::kMinDeviceId to
// kMaxDeviceId, blanks around an id allowed. An id given twice (or in two ranges) is kept
// once. Refused, naming the part: an empty list or part, a range whose end is below its start,
// an id out of range, anything else.
IdListParse ParseIdList(std::string_view text);

// The shortest text ParseIdList reads as these ids: ascending, each once, three or more
// following ids as a range ({1, 2, 3, 5, 6} -> "1-3,5,6"). Empty for no ids.
std::string IdListText(std::span<const int> ids);

} // namespace model
