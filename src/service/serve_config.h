#pragma once

#include <optional>
#include <string>
#include <vector>

// What `tq710ctl serve` is started with, and the checks made before any port is opened.
// Pure: the front fills it from its options or a site file; the service runs from it.
namespace service {

// One bus: where it is reached and the ids of the units on it (empty: swept at start).
struct ServeBus {
    std::string location; // a serial port's path, or a gateway's tcp:// or rfc2217:// address
    std::vector<int> ids; // unit ids 1-250, as given
};

struct ServeConfig {
    std::vector<ServeBus> buses; // from --port (repeatable) with --ids, or the --site file
    std::string sitePath;        // --site FILE, when the buses came from one
    std::string listen = "127.0.0.1:5380";
    std::string tokenFile;                 // --token-file FILE; empty for none
    bool allowAdmin = false;               // --allow-admin
    std::vector<std::string> allowOrigins; // --allow-origin ORIGIN, each an exact match
    std::vector<std::string> allowHosts;   // --allow-host NAME
};

// The first problem that keeps the service from starting, in tq710ctl serve's words: no bus
// given, a bus given twice, a unit id outside 1-250, or one id on two buses ("id 7 is on
// both /dev/ttyUSB0 and tcp://10.0.0.5:4001: ids name units in the routes, so each is on one
// bus"). Nothing when the configuration is sound. The listen address and the token file are
// checked by the access rules.
std::optional<std::string> CheckConfig(const ServeConfig& config);

// The order a bus without --ids is swept in at start: the ids the quick search probes first
// (1-11), then the rest up to 250, as the searches go.
std::vector<int> SweepOrder();

} // namespace service
