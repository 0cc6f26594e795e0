/*
 * Builds the port list from the sorted system names and the extra entries, and reads the number
 * out of an item's text.
 */
#include "link/port_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace transport {

namespace {

bool lessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower() is undefined for a negative char, hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::vector<PortEntry> ComposePortList(std::vector<std::string> systemPorts,
                                       const std::vector<PortEntry>& extraPorts) {
    // Being stable, the sort keeps names that differ only in case in the order given.
    std::stable_sort(systemPorts.begin(), systemPorts.end(), lessNoCase);
    std::vector<PortEntry> out;
    out.reserve(systemPorts.size() + extraPorts.size());
    for (auto& p : systemPorts)
        out.push_back({p, p});
    out.insert(out.end(), extraPorts.begin(), extraPorts.end());
    return out;
}

int PortNumberOf(const std::string& itemText) {
    if (itemText.size() <= 3)
        return 0;
    const char* first = itemText.data() + 3;
    const char* last = itemText.data() + itemText.size();
    int value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // "COM12" gives 12; "ttyUSB0" leaves "USB0" and gives 0, as does "COM1x" with its tail.
    return ec == std::errc() && ptr == last ? value : 0;
}

} // namespace transport
