/*
 * Decides whether a request may be served, and holds the start-up checks for the settings behind
 * that decision. ReadTokenFile turns a file into token digests, Authorizer matches a presented
 * token against them, and CheckRights weighs the resulting access against the kind of route.
 * CheckHost yields the RequestHost that CheckOrigin compares with, and the outcome of CheckOrigin
 * drives CorsHeaders. RateLimiter and ConnectionCounter keep their state per key and take no lock
 * themselves. Refusals carry an HTTP status and a message; an empty Check means the request may go
 * on.
 */
#include "service/access.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '_';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Through a volatile pointer, so that the compiler keeps the stores to memory about to be freed.
void Wipe(char* bytes, std::size_t size) {
    volatile char* wiped = bytes;
    for (std::size_t i = 0; i < size; ++i) {
        wiped[i] = 0;
    }
}

std::string_view Trim(std::string_view text) {
    // A carriage return counts as blank at the ends only, so files with CRLF line ends parse like
    // those with LF.
    while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // ASCII letters only, whatever the locale; other bytes pass through unchanged.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

std::string LineError(int line, std::string_view what) {
    std::string error = "line ";
    error.append(std::to_string(line)).append(": ").append(what);
    return error;
}

Refusal Refuse(int status, std::string message) {
    return Refusal{status, std::move(message)};
}

// A port in decimal, 1 to 65535.
std::optional<std::uint16_t> ParsePort(std::string_view text) {
    // Five digits at most keep the sum below at 99999 or less, so it cannot overflow an int before
    // the range check. Leading zeros are accepted: "00080" is 80.
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

// HOST[:PORT] or [IPV6][:PORT], split; the host without brackets. Empty when neither.
struct Authority {
    std::string_view host;
    // No value means there was no colon. "host:" gives a present but empty port, which ParsePort
    // then refuses.
    std::optional<std::string_view> port;
    bool bracketed = false;
};

std::optional<Authority> SplitAuthority(std::string_view text) {
    Authority authority;
    // Brackets are what lets the colons of an IPv6 address be told from the one before the port:
    // "[::1]:5380" gives host "::1" and port "5380".
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        authority.host = text.substr(1, close - 1);
        authority.bracketed = true;
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            authority.port = rest.substr(1);
        }
    } else {
        // The first colon splits, so an IPv6 address without brackets does not get through whole:
        // "::1" has an empty host, and "fe80::1" leaves ":1" as the port, which ParsePort refuses.
        // Without a colon the whole text is the host.
        const auto colon = text.find(':');
        authority.host = text.substr(0, colon);
        if (colon != std::string_view::npos) {
            authority.port = text.substr(colon + 1);
        }
    }
    if (authority.host.empty()) {
        return std::nullopt;
    }
    return authority;
}

std::optional<in_addr> Ipv4(std::string_view text) {
    in_addr address{};
    // inet_pton needs a terminated string, hence the copy; the length check first keeps that copy
    // small whatever a request sends.
    if (text.size() > INET_ADDRSTRLEN ||
        inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) {
        return std::nullopt;
    }
    return address;
}

std::optional<in6_addr> Ipv6(std::string_view text) {
    in6_addr address{};
    if (text.size() > INET6_ADDRSTRLEN ||
        inet_pton(AF_INET6, std::string(text).c_str(), &address) != 1) {
        return std::nullopt;
    }
    return address;
}

// A host name as RFC 1123 writes one: labels of letters, digits and '-' between dots.
bool IsHostName(std::string_view text) {
    if (text.empty() || text.size() > 253) {
        return false;
    }
    // Length of the current label. A dot at zero means an empty label, so "a..b" and ".a" fail
    // there, and "a." fails at the final return.
    std::size_t label = 0;
    for (char c : text) {
        if (c == '.') {
            if (label == 0) {
                return false;
            }
            label = 0;
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '-') {
            if (++label > 63) {
                return false;
            }
        } else {
            return false;
        }
    }
    return label > 0;
}

} // namespace

// --- The token file -------------------------------------------------------------------------

std::string TokenProblem(std::string_view token) {
    if (token.size() > kMaxTokenLength) {
        std::string problem = "a token has at most ";
        problem.append(std::to_string(kMaxTokenLength)).append(" characters");
        return problem;
    }
    if (!std::all_of(token.begin(), token.end(), IsTokenChar)) {
        return "a token is made of the characters A-Z a-z 0-9 - _ only";
    }
    // Hexadecimal digits carry 4 bits each, so 32 make 128; the wider alphabet carries 6, so 22
    // make 132. A token of 25 characters that all happen to be hexadecimal is held to the stricter
    // count and refused. An empty token fails here too.
    const bool hex = std::all_of(token.begin(), token.end(), IsHexDigit);
    if ((hex && token.size() < 32) || token.size() < 22) {
        return "a token needs at least 128 bits: 32 hexadecimal digits, or 22 of the "
               "characters A-Z a-z 0-9 - _";
    }
    return {};
}

TokenFile ParseTokenFile(std::string_view text) {
    TokenFile file;
    int number = 0;
    // With <= a text that ends in a newline gets one more, empty line, which is skipped. After the
    // last line start becomes size + 1 and the loop ends.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        // Blank and comment lines are counted too, so the numbers in errors match what an editor
        // shows.
        ++number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // For a line holding just "rw" no blank is found, the kind is the whole line and the token
        // comes out empty, which the next check refuses.
        const auto blank = std::find_if(line.begin(), line.end(), IsBlank);
        const std::string_view kind =
            line.substr(0, static_cast<std::size_t>(blank - line.begin()));
        const std::string_view token = Trim(line.substr(kind.size()));
        if ((kind != "rw" && kind != "ro") || token.empty() ||
            std::any_of(token.begin(), token.end(), IsBlank)) {
            file.error = LineError(number, "not \"rw TOKEN\" or \"ro TOKEN\"");
            // One bad line rejects the whole file: the tokens gathered so far are dropped, so a
            // caller cannot go on with part of the list.
            file.tokens.clear();
            return file;
        }
        if (const std::string problem = TokenProblem(token); !problem.empty()) {
            file.error = LineError(number, problem);
            file.tokens.clear();
            return file;
        }
        // Only the digest is kept, along with the rights and the line number; the token text
        // itself is not stored.
        KnownToken known{kind == "rw" ? Rights::ReadWrite : Rights::ReadOnly, Sha256(token),
                         number};
        // A token listed twice could carry both rights, and Authorizer::authorize merges the
        // indices of all matches, so its result makes sense only when the digests are distinct.
        for (const KnownToken& earlier : file.tokens) {
            if (SameDigest(earlier.digest, known.digest)) {
                std::string what = "the same token as line ";
                what.append(std::to_string(earlier.line));
                file.error = LineError(number, what);
                file.tokens.clear();
                return file;
            }
        }
        file.tokens.push_back(known);
    }
    // An empty list means open access to Authorizer, so a file with nothing but comments has to be
    // an error and not a valid empty result.
    if (file.tokens.empty()) {
        file.error = "no token in it: give at least one line \"rw TOKEN\" or \"ro TOKEN\"";
    }
    return file;
}

std::string TokenFileModeProblem(std::string_view path, mode_t mode, uid_t owner,
                                 uid_t runningUid) {
    std::string problem(path);
    if (!S_ISREG(mode)) {
        return problem.append(" is not a regular file");
    }
    // Any permission bit for group or others is enough to refuse: mode 0640 leaves 040 and is
    // reported as 0640, while 0600 and 0400 pass.
    if ((mode & (S_IRWXG | S_IRWXO)) != 0) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
        problem.append(" may be read or changed by other users (mode ")
            .append(octal)
            .append("): chmod 600 ")
            .append(path);
        return problem;
    }
    if (owner != runningUid && owner != 0) {
        return problem.append(" belongs to another user: it must be the running user's or root's");
    }
    return {};
}

TokenFile ReadTokenFile(const std::string& path) {
    TokenFile file;
    // Takes the reason as text and not errno, because close() may change errno; callers with a
    // descriptor open save the reason before closing it.
    auto fail = [&](std::string_view what) {
        file.tokens.clear();
        file.error = path;
        file.error.append(": ").append(what);
        return file;
    };
    // Not blocking on a FIFO; the checks are made on what was opened, not on the path again.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return fail(std::strerror(errno));
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        const std::string reason = std::strerror(errno);
        close(fd);
        return fail(reason);
    }
    // The effective user id is the one the kernel checks file access against. The problem text
    // already names the path, so it does not go through fail, which would put the path in front
    // again.
    if (std::string problem = TokenFileModeProblem(path, status.st_mode, status.st_uid, geteuid());
        !problem.empty()) {
        close(fd);
        file.error = std::move(problem);
        return file;
    }
    // Room for the whole file at once, so that no copy of a token is left behind in memory
    // given back by a growing string; both are wiped once the tokens are digested.
    std::string text;
    char buffer[4096];
    // The limit is checked after each append, so the text can pass it by at most one buffer. The
    // extra 4096 bytes keep even that last append from reallocating.
    text.reserve(kMaxTokenFileSize + sizeof buffer);
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal that arrives before any data is no failure; the read is simply repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const std::string reason = std::strerror(errno);
            close(fd);
            return fail(reason);
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMaxTokenFileSize) {
            close(fd);
            return fail("larger than 64 KiB, not a token file");
        }
    }
    close(fd);
    // The parser works on views into this text, so the wiping has to wait until it has returned.
    file = ParseTokenFile(text);
    Wipe(text.data(), text.size());
    Wipe(buffer, sizeof buffer);
    if (!file.ok()) {
        std::string error = path;
        error.append(": ").append(file.error);
        file.error = std::move(error);
    }
    return file;
}

// --- The listen address ---------------------------------------------------------------------

std::string ListenAddress::text() const {
    std::string text;
    // The host is stored without brackets and they are put back here, so the result is again in
    // the form ParseListen accepts.
    if (ipv6) {
        text.append("[").append(host).append("]");
    } else {
        text.append(host);
    }
    return text.append(":").append(std::to_string(port));
}

ListenParse ParseListen(std::string_view text) {
    ListenParse parse;
    const auto authority = SplitAuthority(text);
    // The port has no default: an address alone is refused.
    if (!authority || !authority->port) {
        parse.error = "the listen address is ADDRESS:PORT, such as 127.0.0.1:5380 or [::1]:5380";
        return parse;
    }
    const auto port = ParsePort(*authority->port);
    if (!port) {
        parse.error = "the listen port is a number from 1 to 65535";
        return parse;
    }
    ListenAddress address;
    address.port = *port;
    address.host = std::string(authority->host);
    if (authority->bracketed) {
        const auto ip = Ipv6(authority->host);
        if (!ip) {
            parse.error = "the listen address in brackets is not an IPv6 address";
            return parse;
        }
        address.ipv6 = true;
        address.loopback = IN6_IS_ADDR_LOOPBACK(&*ip);
        address.wildcard = IN6_IS_ADDR_UNSPECIFIED(&*ip);
    } else if (const auto ip = Ipv4(authority->host)) {
        const std::uint32_t host = ntohl(ip->s_addr);
        address.loopback = (host >> 24) == 127;
        address.wildcard = host == 0;
    } else if (EqualNoCase(authority->host, "localhost")) {
        // Stored in lower case whatever was typed, because CheckHost compares the listen host with
        // this exact spelling.
        address.host = "localhost";
        address.loopback = true;
    } else {
        parse.error = "the listen address is an IP address (an IPv6 one in brackets) or "
                      "localhost, not a name";
        return parse;
    }
    parse.address = address;
    return parse;
}

ListenParse CheckListen(std::string_view text, bool tokenFilePresent) {
    ListenParse parse = ParseListen(text);
    if (parse.ok() && !parse.address->loopback && !tokenFilePresent) {
        parse.error = "listening on ";
        parse.error.append(parse.address->text())
            .append(" opens the service to the network: give --token-file FILE, or listen on "
                    "127.0.0.1");
        parse.address.reset();
    }
    return parse;
}

// --- Authorization --------------------------------------------------------------------------

std::optional<std::string_view> ParseBearer(std::string_view value) {
    constexpr std::string_view scheme = "bearer ";
    // The scheme is matched in any letter case, and a value with nothing after the space is no
    // token.
    if (value.size() <= scheme.size() || !EqualNoCase(value.substr(0, scheme.size()), scheme)) {
        return std::nullopt;
    }
    const std::string_view token = value.substr(scheme.size());
    // A second space after the scheme fails here, as a blank is no token character. The length cap
    // bounds what a request can make the service hash.
    if (token.size() > kMaxTokenLength || !std::all_of(token.begin(), token.end(), IsTokenChar)) {
        return std::nullopt;
    }
    return token;
}

Authorizer::Authorizer(std::vector<KnownToken> tokens) : tokens_(std::move(tokens)) {}

Authorization Authorizer::authorize(std::optional<std::string_view> header) const {
    Authorization result;
    // Without known tokens everyone is let in and the header is not even read. CheckListen accepts
    // that state for loopback addresses and otherwise asks for a token file.
    if (tokens_.empty()) {
        result.access = Access::Open;
        return result;
    }
    if (!header) {
        result.refusal = Refuse(401, "a token is needed: send Authorization: Bearer TOKEN");
        return result;
    }
    const auto token = ParseBearer(*header);
    if (!token) {
        result.refusal = Refuse(401, "the Authorization header is not \"Bearer TOKEN\"");
        return result;
    }
    const Sha256Digest presented = Sha256(*token);
    // Every known token is compared, none skipped once one matched; the index and rights of
    // the match are picked up by masks, not branches.
    unsigned found = 0;
    unsigned index = 0;
    unsigned writes = 0;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        // SameDigest gives 1 or 0, and 0u - 1 wraps to all ones while 0u - 0 stays 0. If only
        // entry 2 matches, its mask lets index 2 and its write right through, and every other
        // entry adds nothing.
        const unsigned mask = 0u - static_cast<unsigned>(SameDigest(presented, tokens_[i].digest));
        found |= mask;
        index |= mask & static_cast<unsigned>(i);
        writes |= mask & static_cast<unsigned>(tokens_[i].rights == Rights::ReadWrite);
    }
    if (found == 0) {
        result.refusal = Refuse(401, "the token is not known");
        return result;
    }
    // The position in the token list, not the line in the file.
    result.token = static_cast<int>(index);
    result.access = writes != 0 ? Access::ReadWrite : Access::ReadOnly;
    return result;
}

bool SameToken(std::string_view a, std::string_view b) {
    // Digests have one fixed size, so texts of different lengths are compared in the same way as
    // equal ones.
    return SameDigest(Sha256(a), Sha256(b));
}

Check CheckRights(Access access, RouteKind route, bool allowAdmin) {
    if (access == Access::Refused) {
        return Refuse(401, "a token is needed: send Authorization: Bearer TOKEN");
    }
    // Tested before the token's rights, so with admin routes off even a read-write token or open
    // access gets this answer.
    if (route == RouteKind::Admin && !allowAdmin) {
        return Refuse(403, "admin routes are off: start the service with --allow-admin");
    }
    // Everything that is not a read needs write rights, admin routes included. Open access passes,
    // since only ReadOnly is turned away.
    if (route != RouteKind::Read && access == Access::ReadOnly) {
        return Refuse(403, "this token may only read");
    }
    return std::nullopt;
}

// --- Host and Origin ------------------------------------------------------------------------

HostCheck CheckHost(const std::vector<std::string_view>& hostHeaders, const HostRules& rules) {
    HostCheck check;
    const std::string listen = rules.listen.text();
    auto refuse = [&](int status, std::string_view why) {
        std::string message(why);
        message.append(": the Host header must be ").append(listen);
        check.refusal = Refuse(status, message);
        return check;
    };
    if (hostHeaders.size() != 1) {
        return refuse(400, hostHeaders.empty() ? "no Host header" : "more than one Host header");
    }
    const auto authority = SplitAuthority(hostHeaders.front());
    if (!authority) {
        return refuse(400, "the Host header is not HOST:PORT");
    }
    RequestHost host;
    host.ipv6 = authority->bracketed;
    if (authority->port) {
        const auto port = ParsePort(*authority->port);
        if (!port) {
            return refuse(400, "the Host header's port is not a port");
        }
        // A Host without a port means port 80 in HTTP, so leaving it out is right only when the
        // service listens there.
        host.port = *port;
    } else if (rules.listen.port == 80) {
        host.port = 80;
    } else {
        return refuse(403, "the Host header has no port");
    }
    if (host.port != rules.listen.port) {
        return refuse(403, "the Host header names another port");
    }
    host.host = Lower(authority->host);

    bool ours = false;
    if (authority->bracketed) {
        const auto ip = Ipv6(authority->host);
        if (!ip) {
            return refuse(400, "the Host header's brackets hold no IPv6 address");
        }
        // Addresses are compared in binary, so [::1] and [0:0:0:0:0:0:0:1] are the same host.
        // Under the IPv6 wildcard any IPv6 literal is accepted, since the service then answers on
        // every local address.
        const auto listening = rules.listen.ipv6 ? Ipv6(rules.listen.host) : std::nullopt;
        ours = (listening && std::memcmp(&*listening, &*ip, sizeof *ip) == 0) ||
               (rules.listen.wildcard && rules.listen.ipv6) ||
               (rules.listen.host == "localhost" && IN6_IS_ADDR_LOOPBACK(&*ip));
    } else if (const auto ip = Ipv4(authority->host)) {
        // The same three cases for IPv4: the listen address itself, any literal under a wildcard,
        // or 127.x.x.x when listening on localhost.
        const auto listening = rules.listen.ipv6 ? std::nullopt : Ipv4(rules.listen.host);
        ours = (listening && listening->s_addr == ip->s_addr) || rules.listen.wildcard ||
               (rules.listen.host == "localhost" && (ntohl(ip->s_addr) >> 24) == 127);
    } else if (!IsHostName(authority->host)) {
        return refuse(400, "the Host header is not HOST:PORT");
    } else {
        // Names are not resolved. Apart from localhost on a loopback address, a name has to be
        // listed with --allow-host, even when the listen address is a wildcard.
        ours = (rules.listen.loopback && host.host == "localhost") ||
               std::any_of(rules.allowHosts.begin(), rules.allowHosts.end(),
                           [&](const std::string& name) { return EqualNoCase(name, host.host); });
    }
    if (!ours) {
        return refuse(403, "the Host header names another host (add it with --allow-host NAME)");
    }
    check.host = std::move(host);
    return check;
}

std::string AllowHostProblem(std::string_view name) {
    if (name.find(':') != std::string_view::npos) {
        return "--allow-host takes a name without a port: the port is the one listened on";
    }
    if (!IsHostName(name)) {
        return "--allow-host takes a host name: letters, digits, - and dots";
    }
    return {};
}

std::string AllowOriginProblem(std::string_view origin) {
    // "null" is what browsers send for pages without an origin of their own, such as sandboxed
    // ones, so allowing it would not single out one page.
    if (origin == "*" || origin == "null") {
        return "--allow-origin takes one page's origin, never * or null";
    }
    std::string_view rest = origin;
    if (rest.substr(0, 7) == "http://") {
        rest.remove_prefix(7);
    } else if (rest.substr(0, 8) == "https://") {
        rest.remove_prefix(8);
    } else {
        return "--allow-origin takes an origin such as https://panel.example or "
               "http://10.0.0.9:8000, in lower case";
    }
    const auto authority = SplitAuthority(rest);
    const bool hostOk = authority && (authority->bracketed ? Ipv6(authority->host).has_value()
                                                           : IsHostName(authority->host));
    // CheckOrigin compares the listed origins byte by byte with the header, and browsers send
    // scheme and host in lower case; an entry with capitals would never match. A final / ends up
    // in the host or the port and fails the checks there.
    if (!hostOk || (authority->port && !ParsePort(*authority->port)) || Lower(origin) != origin) {
        return "--allow-origin takes an origin such as https://panel.example or "
               "http://10.0.0.9:8000, in lower case, without a path or a final /";
    }
    return {};
}

OriginCheck CheckOrigin(std::optional<std::string_view> origin, const RequestHost& host,
                        const std::vector<std::string>& allowOrigins) {
    OriginCheck check;
    // Clients other than browsers usually send no Origin, so its absence is accepted and gets no
    // CORS headers.
    if (!origin) {
        return check;
    }
    if (std::count(allowOrigins.begin(), allowOrigins.end(), *origin) > 0) {
        check.cors = true;
        return check;
    }
    constexpr std::string_view scheme = "http://";
    if (origin->size() > scheme.size() && EqualNoCase(origin->substr(0, scheme.size()), scheme)) {
        const auto authority = SplitAuthority(origin->substr(scheme.size()));
        if (authority && authority->bracketed == host.ipv6 &&
            EqualNoCase(authority->host, host.host)) {
            const auto port =
                authority->port ? ParsePort(*authority->port) : std::optional<std::uint16_t>(80);
            if (port && *port == host.port) {
                return check;
            }
        }
    }
    check.refusal = Refuse(403, "requests from this Origin are not allowed (see --allow-origin)");
    return check;
}

std::vector<std::pair<std::string, std::string>>
CorsHeaders(const OriginCheck& check, std::string_view origin, bool preflight) {
    std::vector<std::pair<std::string, std::string>> headers;
    // A same-origin request needs no headers, and a refused one must not get any.
    if (!check.cors || check.refusal) {
        return headers;
    }
    headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    // The allowed origin is echoed from the request, so caches must keep the answers for different
    // origins apart.
    headers.emplace_back("Vary", "Origin");
    if (preflight) {
        headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PATCH, PUT, OPTIONS");
        headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
        // Browsers may reuse a preflight answer for ten minutes.
        headers.emplace_back("Access-Control-Max-Age", "600");
    }
    return headers;
}

// --- Limits ---------------------------------------------------------------------------------

std::string TokenKey(int token) {
    std::string key = "token:";
    return key.append(std::to_string(token));
}

std::string ConnectionKey(std::uint64_t connection) {
    std::string key = "connection:";
    return key.append(std::to_string(connection));
}

RateLimiter::RateLimiter(double perSecond, double burst, Clock clock)
    : perSecond_(perSecond), burst_(std::max(burst, 1.0)), clock_(std::move(clock)) {}

Check RateLimiter::take(const std::string& key) {
    const auto now = clock_();
    // A key seen for the first time starts with a full bucket. With 2 a second and a burst of 5,
    // five writes pass at once and the sixth is refused; half a second later one more fits.
    auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& bucket = it->second;
    // Time that stands still or runs backwards adds nothing and does not move the bucket's time
    // stamp.
    if (!added && now > bucket.at) {
        const double seconds = std::chrono::duration<double>(now - bucket.at).count();
        bucket.level = std::min(burst_, bucket.level + seconds * perSecond_);
        bucket.at = now;
    }
    if (bucket.level < 1.0) {
        std::string message = "too many write requests: at most ";
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", perSecond_);
        message.append(rate).append(" a second");
        Refusal refusal = Refuse(429, message);
        const double wait = perSecond_ > 0 ? (1.0 - bucket.level) / perSecond_ : 3600.0;
        // Whole seconds, rounded up, from 1 to 3600. An empty bucket at 0.25 a second waits 4; the
        // tiny subtraction keeps a result such as 4.0000000001 from becoming 5. A refused request
        // costs nothing, so retrying does not lengthen the wait.
        refusal.retryAfter =
            std::max(1, static_cast<int>(std::ceil(std::min(wait, 3600.0) - 1e-9)));
        return refusal;
    }
    bucket.level -= 1.0;
    return std::nullopt;
}

Check ConnectionCounter::open(const std::string& key) {
    int& count = open_[key];
    if (count >= cap_) {
        // The lookup above has just created this entry when the cap is zero or less; removing it
        // keeps refused keys from piling up in the map.
        if (count == 0) {
            open_.erase(key);
        }
        std::string message = "too many open connections: at most ";
        message.append(std::to_string(cap_));
        return Refuse(429, message);
    }
    ++count;
    return std::nullopt;
}

// Call it once for each open that was granted, and not after a refused one, which was never
// counted. The entry goes when its count reaches zero, so the map holds only keys with open
// connections; an unknown key is ignored.
void ConnectionCounter::close(const std::string& key) {
    const auto it = open_.find(key);
    if (it != open_.end() && --it->second <= 0) {
        open_.erase(it);
    }
}

int ConnectionCounter::count(const std::string& key) const {
    // Uses find and not the index operator, which would add an entry for each key asked about.
    const auto it = open_.find(key);
    return it == open_.end() ? 0 : it->second;
}

} // namespace service
