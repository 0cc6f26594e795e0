#pragma once

#include "device/device_bus.h"

#include <chrono>
#include <optional>
#include <string>

namespace device {

// Everything dspsim is told on its command line.
struct SimOptions {
    BusOptions bus;
    std::optional<std::string> link;  // a symbolic link to the slave, removed on exit
    std::optional<std::string> trace; // one line per frame received and sent
    std::optional<std::chrono::milliseconds> hangupAfter;
};

struct SimParse {
    std::optional<SimOptions> options; // set when the command line was sound
    bool help = false;                 // --help: print SimHelpText() and exit 0
    std::string error;                 // what was wrong, when neither of the above
};

SimParse ParseSimOptions(int argc, const char* const* argv);
std::string SimHelpText();

} // namespace device
