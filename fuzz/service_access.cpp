// The control service's access rules over arbitrary text. The whole input is read as a token
// file; its lines are also a listen address, a Host, an Origin, an Authorization header and an
// --allow-origin entry. A token file's message never holds a run of token characters as long
// as a token; a listen address read writes back as itself; a Bearer token is the header's
// tail; a request is let in exactly when its token is one of the file's; a Host let in has
// the listen port; CORS headers are given only to an allowed origin.
#include "fuzz_support.h"

#include "service/access.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '_';
}

std::size_t LongestTokenRun(std::string_view text) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char c : text) {
        run = IsTokenChar(c) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (lines.size() < 5) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    lines.resize(5);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace service;

    const TokenFile file = ParseTokenFile(text);
    FUZZ_CHECK(file.ok() == !file.tokens.empty());
    FUZZ_CHECK(LongestTokenRun(file.error) < 22);

    const std::vector<std::string_view> lines = Lines(text);
    const ListenParse listen = ParseListen(lines[0]);
    FUZZ_CHECK(listen.ok() == listen.error.empty());
    if (listen.ok()) {
        FUZZ_CHECK(listen.address->port >= 1);
        const ListenParse again = ParseListen(listen.address->text());
        FUZZ_CHECK(again.ok() && again.address->text() == listen.address->text());
        FUZZ_CHECK(again.address->loopback == listen.address->loopback);
        FUZZ_CHECK(CheckListen(lines[0], false).ok() == listen.address->loopback);
    }

    const auto bearer = ParseBearer(lines[3]);
    if (bearer) {
        FUZZ_CHECK(bearer->size() + 7 == lines[3].size());
        FUZZ_CHECK(lines[3].substr(7) == *bearer);
        FUZZ_CHECK(std::all_of(bearer->begin(), bearer->end(), IsTokenChar));
    }
    const Authorizer authorizer(file.tokens);
    const Authorization authorization = authorizer.authorize(lines[3]);
    bool known = false;
    for (const KnownToken& token : file.tokens) {
        known = known || (bearer && SameDigest(token.digest, Sha256(*bearer)));
    }
    if (file.tokens.empty()) {
        FUZZ_CHECK(authorization.access == Access::Open);
    } else {
        FUZZ_CHECK((authorization.access != Access::Refused) == known);
        FUZZ_CHECK(authorization.refusal.has_value() == !known);
        FUZZ_CHECK(!authorization.refusal || authorization.refusal->status == 401);
    }

    const HostRules rules{listen.address.value_or(ParseListen("127.0.0.1:5380").address.value()),
                          {"rack.local"}};
    const HostCheck host = CheckHost({lines[1]}, rules);
    FUZZ_CHECK(host.host.has_value() != host.refusal.has_value());
    if (host.refusal) {
        FUZZ_CHECK(host.refusal->status == 400 || host.refusal->status == 403);
        FUZZ_CHECK(!host.refusal->message.empty());
        return 0;
    }
    FUZZ_CHECK(host.host->port == rules.listen.port);

    std::vector<std::string> allowed;
    (void)AllowHostProblem(lines[4]);
    if (AllowOriginProblem(lines[4]).empty()) {
        allowed.emplace_back(lines[4]);
    }
    const OriginCheck origin = CheckOrigin(lines[2], *host.host, allowed);
    FUZZ_CHECK(!origin.cors || (!allowed.empty() && lines[2] == allowed.front()));
    FUZZ_CHECK(!origin.refusal || origin.refusal->status == 403);
    const auto headers = CorsHeaders(origin, lines[2], true);
    FUZZ_CHECK(headers.empty() == !origin.cors);
    return 0;
}
