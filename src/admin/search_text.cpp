/*
 * Builds one line of the result box from a port's label, its hit flags and how far the search got
 * there, and works out a percentage for the progress display. Both functions depend only on their
 * arguments and keep no state.
 */
#include "admin/search_text.h"

namespace admin {

namespace {

// "after id 51" for the ids 1 to 51 probed; "before the first id" for none.
std::string AfterIds(int probed) {
    if (probed <= 0)
        return "before the first id";
    std::string text = "after id ";
    text.append(std::to_string(probed));
    return text;
}

} // namespace

std::string SearchResultLine(std::string_view portLabel, const SearchRow& hits,
                             const PortSearched& how) {
    std::string line(portLabel);
    line += "--Device ID:";
    // The order of the tests matters: a port not reached or not opened returns here, so its hits
    // are not looked at.
    if (!how.reached) {
        line += "(not searched)";
        return line;
    }
    if (how.openFailure) {
        line += "(not searched: No port or in use. ";
        line += *how.openFailure;
        line += ")";
        return line;
    }
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (hits.test(i)) {
            line += std::to_string(i + 1);
            line += " , ";
        }
    }
    // If both counts are set, the lost link is the one reported.
    if (how.lostAfter) {
        line += how.gateway ? "(the gateway went away " : "(the port went away ";
        line += AfterIds(*how.lostAfter);
        line += ")";
    } else if (how.cancelledAfter) {
        line += "(cancelled ";
        line += AfterIds(*how.cancelledAfter);
        line += ")";
    }
    return line;
}

std::string SearchResultLine(std::string_view portLabel, const SearchRow& hits,
                             const std::optional<std::string>& openFailure) {
    PortSearched how;
    how.openFailure = openFailure;
    return SearchResultLine(portLabel, hits, how);
}

int SearchProgress(int portsDone, int probe, int ports, int idsPerPort) {
    if (ports <= 0 || idsPerPort <= 0)
        return 0;
    // With 2 ports of 256 ids, probe 127 of port 2 gives 256 + 127 + 1 = 384 done, and 38400 / 512
    // = 75 percent.
    const long long done = static_cast<long long>(idsPerPort) * (portsDone - 1) + probe + 1;
    return static_cast<int>(100 * done / (static_cast<long long>(idsPerPort) * ports));
}

} // namespace admin
