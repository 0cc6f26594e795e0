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

inline constexpr std::size_t kSearchPorts = 256;

// One row per position in the port list, one flag per wire id.
using SearchRow = std::bitset<256>;
using SearchTable = std::array<SearchRow, kSearchPorts>;

// How far the search got on one port.
struct PortSearched {
    bool reached = true;                    // false: the search ended before this port
    std::optional<std::string> openFailure; // it would not open: the system's reason
    // Its link went away: the ids probed before (0 when it went at the first probe).
    std::optional<int> lostAfter;
    std::optional<int> cancelledAfter; // Cancel came after this many of its ids were probed
    bool gateway = false;              // a serial device server, not a serial port
};

// "COM3--Device ID:1 , 5 , " for a port and its hits, each shown as wire id + 1. A port
// that could not be opened, or that the search never reached, says so after the label
// instead of listing ids; one whose link went away, or whose probes Cancel ended, lists
// what it found and then after which id.
std::string SearchResultLine(std::string_view portLabel, const SearchRow& hits,
                             const PortSearched& how);
std::string SearchResultLine(std::string_view portLabel, const SearchRow& hits,
                             const std::optional<std::string>& openFailure = std::nullopt);

// Progress of a search in percent: probe `probe` (0-based) of port `portsDone` (1-based)
// among `ports`, each of `idsPerPort` probes.
int SearchProgress(int portsDone, int probe, int ports, int idsPerPort);

} // namespace admin
