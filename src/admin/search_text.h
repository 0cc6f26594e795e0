#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The id search's results: which wire ids answered on which port, and the text of the
// result box.
namespace admin {

inline constexpr int kSearchFullIds = 251; // wire ids 0-250
inline constexpr int kSearchQuickIds = 11; // wire ids 0-10
inline constexpr std::size_t kSearchPorts = 256;

// One row per position in the port list, one flag per wire id.
using SearchRow = std::bitset<256>;
using SearchTable = std::array<SearchRow, kSearchPorts>;

// "COM3--Device ID:1 , 5 , " for a port and its hits, each shown as wire id + 1. A port
// that could not be opened says so after the label instead of listing ids.
std::string SearchResultLine(std::string_view portLabel, const SearchRow& hits,
                             const std::optional<std::string>& openFailure = std::nullopt);

// Progress of a search in percent: probe `probe` (0-based) of port `portsDone` (1-based)
// among `ports`, each of `idsPerPort` probes.
int SearchProgress(int portsDone, int probe, int ports, int idsPerPort);

} // namespace admin
