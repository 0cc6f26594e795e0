#pragma once

#include "service/sha256.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

// Who may talk to the control service, and how much: the token file, the listen address, the
// Authorization, Host and Origin headers, and the limits per token or connection. Each check
// gives the status to answer and a message in plain words for the body {"error": "..."}; none
// of them ever repeats a token's text.
namespace service {

// A check that refused: the HTTP status to answer and why.
struct Refusal {
    int status = 0;
    std::string message;
    int retryAfter = 0; // for a 429 of the rate limiter: seconds until a request is let in
};

// Empty when the check passed.
using Check = std::optional<Refusal>;

// --- The token file -------------------------------------------------------------------------
//
// One token a line, "rw TOKEN" (reads and writes) or "ro TOKEN" (reads only), the two words
// parted by blanks; blank lines and lines starting with '#' are skipped. A token is made of the
// base64url characters A-Z a-z 0-9 '-' '_' and carries at least 128 bits as written:
// - made only of hexadecimal digits (4 bits each), at least 32 of them;
// - otherwise (6 bits each), at least 22 characters.
// At most kMaxTokenLength characters. `openssl rand -hex 16` or `openssl rand -base64 16 |
// tr '+/' '-_' | tr -d '='` make one. A token given twice is refused, whatever its rights.

constexpr std::size_t kMaxTokenLength = 256;
constexpr std::size_t kMaxTokenFileSize = 64 * 1024;

enum class Rights { ReadOnly, ReadWrite };

struct KnownToken {
    Rights rights = Rights::ReadOnly;
    Sha256Digest digest{}; // the token is kept as its digest only
    int line = 0;          // where the file gave it
};

struct TokenFile {
    std::vector<KnownToken> tokens;
    std::string error; // empty when read; names the line, never the token

    bool ok() const { return error.empty(); }
};

// The reason a token's text is not a token, or empty when it is one. Never quotes the text.
std::string TokenProblem(std::string_view token);

// Reads the text of a token file.
TokenFile ParseTokenFile(std::string_view text);

// Why a token file with this status may not be used by user `runningUid`, or empty: it must
// be a regular file, give nothing to group or others (0600 or stricter) and belong to the
// running user or root.
std::string TokenFileModeProblem(std::string_view path, mode_t mode, uid_t owner, uid_t runningUid);

// Opens, checks (TokenFileModeProblem against the effective user) and reads the token file,
// refusing one larger than kMaxTokenFileSize. Messages start with the file's path.
TokenFile ReadTokenFile(const std::string& path);

// --- The listen address ---------------------------------------------------------------------

struct ListenAddress {
    std::string host; // as given, without brackets: "127.0.0.1", "::1", "localhost", "0.0.0.0"
    std::uint16_t port = 0;
    bool ipv6 = false;     // an IPv6 literal
    bool loopback = false; // 127.0.0.0/8, ::1 or "localhost"
    bool wildcard = false; // 0.0.0.0 or ::, every address of the machine

    // The address as written in a URL: "127.0.0.1:5380", "[::1]:5380".
    std::string text() const;
};

struct ListenParse {
    std::optional<ListenAddress> address;
    std::string error;

    bool ok() const { return address.has_value(); }
};

// ADDRESS:PORT: an IPv4 literal, an IPv6 literal in brackets ("[::1]:5380") or "localhost";
// a port of 1 to 65535 in decimal. Other names are refused: the address to listen on must not
// hang on what a name server says.
ListenParse ParseListen(std::string_view text);

// ParseListen, and an address that is not loopback refused unless a token file is given.
ListenParse CheckListen(std::string_view text, bool tokenFilePresent);

// --- Authorization --------------------------------------------------------------------------

// The token of an Authorization header's value "Bearer TOKEN": the scheme in any case, one
// space, then token characters only (base64url, at most kMaxTokenLength); nothing else, not
// even blanks around it (the HTTP reader has taken those off). Empty when the value is not so.
std::optional<std::string_view> ParseBearer(std::string_view value);

enum class Access {
    Open,      // no token file: every request is let in (the service is then on loopback only)
    ReadOnly,  // a known "ro" token
    ReadWrite, // a known "rw" token
    Refused,   // no token, a malformed header or a token not known: 401
};

struct Authorization {
    Access access = Access::Refused;
    int token = -1; // index in the known tokens of the token that matched, for its limits
    Check refusal;  // the 401 when refused
};

class Authorizer {
public:
    // No tokens: no token file, every request is Open.
    explicit Authorizer(std::vector<KnownToken> tokens = {});

    // The Authorization header's value, empty when the request has none. The presented token
    // is hashed once and its digest compared with every known one, each comparison looking at
    // all 32 bytes and none cut short when one matched: the time taken says nothing of which
    // token, if any, matched, nor of how much of one.
    Authorization authorize(std::optional<std::string_view> header) const;

    bool needsToken() const { return !tokens_.empty(); }

private:
    std::vector<KnownToken> tokens_;
};

// True when the two are the same token, compared as digests in constant time.
bool SameToken(std::string_view a, std::string_view b);

// What the request is, for the checks that follow the token.
enum class RouteKind { Read, Write, Admin };

// 403 for a write with a read-only token, or an admin route while the service was started
// without --allow-admin (or with a read-only token).
Check CheckRights(Access access, RouteKind route, bool allowAdmin);

// --- Host and Origin ------------------------------------------------------------------------

struct HostRules {
    ListenAddress listen;
    std::vector<std::string> allowHosts; // --allow-host names, matched in any case
};

// Why an --allow-host value cannot be used, or empty: a host name (letters, digits, '-' and
// dots) without a port, the port being the listen port.
std::string AllowHostProblem(std::string_view name);

// Why an --allow-origin value could never match, or empty. Browsers send an origin as
// "http://host" or "https://host:port", in lower case, with no path, not even "/", and it is
// compared byte for byte; "*" and "null" are refused, as they would let in any page.
std::string AllowOriginProblem(std::string_view origin);

// The authority of a Host header that passed, for the Origin check.
struct RequestHost {
    std::string host; // lower case, IPv6 without brackets
    std::uint16_t port = 0;
    bool ipv6 = false;
};

struct HostCheck {
    std::optional<RequestHost> host;
    Check refusal;
};

// The Host header must name the service with the port it listens on: the listen address (an
// IPv6 literal in brackets), "localhost" when listening on loopback, any IP literal when
// listening on every address, or a name given by --allow-host; names in any case. The port
// must be written and equal the listen port, except on port 80, the default port of http,
// where a Host without a port is taken too. Any other name is refused (403): a browser that a
// page's own name server has pointed at this machine sends that page's name, and so can never
// reach the service. A Host that is absent, given twice or not HOST[:PORT] is answered 400,
// as HTTP/1.1 asks.
HostCheck CheckHost(const std::vector<std::string_view>& hostHeaders, const HostRules& rules);

struct OriginCheck {
    Check refusal;
    bool cors = false; // the Origin matched an --allow-origin entry: answer with CORS headers
};

// No Origin: fine (not a browser, or a same-origin GET). The service's own origin,
// "http://HOST:PORT" for the Host that passed (in any case; on port 80 without ":80" too):
// fine, without CORS headers. Exactly one of the --allow-origin entries, byte for byte: fine,
// with CORS headers. Anything else, "null" included: 403.
OriginCheck CheckOrigin(std::optional<std::string_view> origin, const RequestHost& host,
                        const std::vector<std::string>& allowOrigins);

// The headers to add to an answer: none unless the Origin matched an --allow-origin entry;
// then the origin let in, and for a preflight (OPTIONS) the methods and headers allowed.
std::vector<std::pair<std::string, std::string>>
CorsHeaders(const OriginCheck& check, std::string_view origin, bool preflight);

// --- Limits ---------------------------------------------------------------------------------

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// The keys of the limits: a token's index in the token file, or a connection's number.
std::string TokenKey(int token);
std::string ConnectionKey(std::uint64_t connection);

// Write requests a second per key (a token or a connection): a bucket of `burst`
// requests refilled at `perSecond`. The clock is asked, never the system's, so tests give
// their own.
class RateLimiter {
public:
    RateLimiter(double perSecond, double burst, Clock clock);

    // Takes one request from the key's bucket; 429 when it is empty, with the whole seconds
    // until there is one again (for Retry-After).
    Check take(const std::string& key);
    // A connection's key is forgotten when it closes.
    void forget(const std::string& key) { buckets_.erase(key); }

private:
    struct Bucket {
        double level = 0;
        std::chrono::steady_clock::time_point at;
    };
    double perSecond_;
    double burst_;
    Clock clock_;
    std::map<std::string, Bucket> buckets_;
};

// Open connections per key, at most `cap` each.
class ConnectionCounter {
public:
    explicit ConnectionCounter(int cap) : cap_(cap) {}

    // Counts one more connection for the key; refused (429, nothing counted) at the cap.
    Check open(const std::string& key);
    void close(const std::string& key);
    int count(const std::string& key) const;

private:
    int cap_;
    std::map<std::string, int> open_;
};

} // namespace service
