/*
 * Turns the text of a network serial port into a NetworkLocation and back. The "://" mark alone
 * decides whether a text is meant as a location; parsing then goes through scheme, host and port
 * and stops at the first problem, which it returns as a message in place of the location.
 * NetworkLocationProblem passes on only that message, and CanonicalLocation only the parsed value
 * as LocationText writes it. Nothing is kept between calls.
 */
#include "link/network_location.h"

#include <charconv>
#include <utility>

namespace transport {

namespace {

constexpr std::string_view kSchemeMark = "://";

// Built by appending: GCC 12 at -O2 warns falsely about a chain of string additions.
std::string Expected(std::string_view text, std::string_view what) {
    std::string message = "\"";
    message.append(text);
    message.append("\": ");
    message.append(what);
    message.append("; a network port is ");
    message.append(kLocationForms);
    return message;
}

bool HostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// The dot admits an IPv4 tail, as in ::ffff:10.0.0.1. A percent sign is not accepted, so a zone as
// in fe80::1%eth0 is refused.
bool Ipv6Character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
}

} // namespace

bool LooksLikeNetworkLocation(std::string_view text) {
    return text.find(kSchemeMark) != std::string_view::npos;
}

std::variant<NetworkLocation, std::string> ParseNetworkLocation(std::string_view text) {
    const std::size_t mark = text.find(kSchemeMark);
    if (mark == std::string_view::npos)
        return Expected(text, "no scheme");
    const std::string_view scheme = text.substr(0, mark);
    NetworkLocation loc;
    if (scheme == "tcp")
        loc.kind = NetworkLocation::Kind::Raw;
    else if (scheme == "rfc2217")
        loc.kind = NetworkLocation::Kind::Rfc2217;
    else
        return Expected(text, "unknown scheme \"" + std::string(scheme) + "\"");

    std::string_view rest = text.substr(mark + kSchemeMark.size());
    // Just one slash is taken off: "gw:23/" becomes "gw:23", while "gw:23//" keeps a slash and
    // fails below as the port "23/".
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    std::string_view host;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return Expected(text, "an IPv6 address without its closing \"]\"");
        host = rest.substr(1, close - 1);
        if (host.empty() || host.find(':') == std::string_view::npos)
            return Expected(text, "no IPv6 address between the brackets");
        for (char c : host)
            if (!Ipv6Character(c))
                return Expected(text, "no IPv6 address between the brackets");
        const std::string_view after = rest.substr(close + 1);
        if (after.empty() || after.front() != ':')
            return Expected(text, "no port");
        port = after.substr(1);
    } else {
        // The last colon splits host from port. An unbracketed "::1:2217" thus leaves "::1" as the
        // host, whose colons bring the hint about brackets rather than a complaint about the port.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos)
            return Expected(text, "no port");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return Expected(text, "an IPv6 address goes in brackets, as [::1]");
        if (host.empty())
            return Expected(text, "no host");
        for (char c : host) {
            if (!HostCharacter(c)) {
                std::string what = "expected a host name or address, got \"";
                what.append(host);
                what.append("\"");
                return Expected(text, what);
            }
        }
    }
    if (port.empty())
        return Expected(text, "no port");
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The end check refuses trailing characters, as in "23x". A number too large for unsigned
    // fails here too, while 70000 still parses and gets the range message below.
    if (ec != std::errc() || end != port.data() + port.size()) {
        std::string what = "expected a port number, got \"";
        what.append(port);
        what.append("\"");
        return Expected(text, what);
    }
    // This must come before the cast to 16 bits, which would turn 65536 into 0.
    if (value == 0 || value > 65535)
        return Expected(text, "the port must be 1 to 65535");
    loc.host = std::string(host);
    loc.port = static_cast<std::uint16_t>(value);
    return loc;
}

std::optional<std::string> NetworkLocationProblem(std::string_view port) {
    if (!LooksLikeNetworkLocation(port))
        return std::nullopt;
    auto parsed = ParseNetworkLocation(port);
    if (auto* why = std::get_if<std::string>(&parsed))
        return std::move(*why);
    return std::nullopt;
}

std::string LocationText(const NetworkLocation& location) {
    std::string text = location.kind == NetworkLocation::Kind::Rfc2217 ? "rfc2217://" : "tcp://";
    // Only an IPv6 literal holds a colon. Without its brackets the text could not be parsed again.
    if (location.host.find(':') != std::string::npos)
        text += "[" + location.host + "]";
    else
        text += location.host;
    return text + ":" + std::to_string(location.port);
}

std::optional<std::string> CanonicalLocation(std::string_view text) {
    const auto parsed = ParseNetworkLocation(text);
    if (const auto* where = std::get_if<NetworkLocation>(&parsed))
        return LocationText(*where);
    return std::nullopt;
}

} // namespace transport
