#pragma once

#include <string>
#include <vector>

// The port list the window offers: the system's serial ports, sorted case-insensitively
// (COM10 before COM2), then the extra ports in the order given.
namespace transport {

struct PortEntry {
    std::string text;     // what the list shows
    std::string location; // what is opened: a system port name or a device path
};

std::vector<PortEntry> ComposePortList(std::vector<std::string> systemPorts,
                                       const std::vector<PortEntry>& extraPorts);

// The number of a "COMn" item: the text after its first three characters as a decimal
// integer, 0 where that is not a number (every port on systems without COM numbering).
int PortNumberOf(const std::string& itemText);

} // namespace transport
