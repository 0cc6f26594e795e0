#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Where a serial device server is: "tcp://HOST:PORT" for a raw TCP port (the gateway's TCP
// server mode, ser2net's tcp accepter), "rfc2217://HOST:PORT" for telnet with the COM port
// option. HOST is a name, an IPv4 address or an IPv6 literal in brackets. Pure text, no Qt.
namespace transport {

struct NetworkLocation {
    enum class Kind { Raw, Rfc2217 };
    Kind kind = Kind::Raw;
    std::string host; // without the brackets of an IPv6 literal
    std::uint16_t port = 0;

    bool operator==(const NetworkLocation&) const = default;
};

// Whether the text is meant as a network location: it has a scheme ("...://"). Anything else
// is a serial port's name or path.
bool LooksLikeNetworkLocation(std::string_view text);

// The location, or what is wrong with it in words that name the expected form.
std::variant<NetworkLocation, std::string> ParseNetworkLocation(std::string_view text);

// What is wrong with a port given on a command line, where it is meant as a network
// location, in the words of ParseNetworkLocation; nothing for a valid location and for a
// serial port's name or path.
std::optional<std::string> NetworkLocationProblem(std::string_view port);

// The location written back: "rfc2217://[::1]:2217".
std::string LocationText(const NetworkLocation& location);

// The one way a valid location is written ("tcp://HOST:PORT/" as "tcp://HOST:PORT"), by which
// two texts are compared; nothing for a text that is no valid location.
std::optional<std::string> CanonicalLocation(std::string_view text);

// The forms a location may take, for messages.
inline constexpr std::string_view kLocationForms = "tcp://HOST:PORT or rfc2217://HOST:PORT";

} // namespace transport
