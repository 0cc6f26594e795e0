/*
 * Builds one port's result line for the id search and works out the percentage of its progress
 * bar.
 */
#include "admin/search_text.h"

namespace admin {

std::string SearchResultLine(std::string_view portLabel, const SearchRow& hits,
                             const std::optional<std::string>& openFailure) {
    std::string line(portLabel);
    line += "--Device ID:";
    if (openFailure) {
        line += "(not searched: No port or in use. ";
        line += *openFailure;
        line += ")";
        return line;
    }
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (hits.test(i)) {
            // Flag 0 prints as "1 , "; the separator follows the last id too.
            line += std::to_string(i + 1);
            line += " , ";
        }
    }
    return line;
}

int SearchProgress(int portsDone, int probe, int ports, int idsPerPort) {
    if (ports <= 0 || idsPerPort <= 0)
        return 0;
    // Port 2 of 2, probe 4 of 11 ids each: 11 * 1 + 4 + 1 = 16 of 22 probes, so 72.
    const long long done = static_cast<long long>(idsPerPort) * (portsDone - 1) + probe + 1;
    return static_cast<int>(100 * done / (static_cast<long long>(idsPerPort) * ports));
}

} // namespace admin
