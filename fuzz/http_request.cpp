// The control service's HTTP request parser over arbitrary bytes, as a socket hands them
// over: the same bytes give the same requests and the same refusal however the reads cut
// them; every request taken keeps to the limits, its path is its target's path decoded, and
// written out again it parses as itself; the parser never holds more than one request's
// limits and the last read; a refusal is one of the statuses the parser answers; any text
// becomes a JSON string that is valid UTF-8 with no raw control character.
#include "fuzz_support.h"

#include "service/http_request.h"
#include "service/http_response.h"
#include "service/http_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using service::http::Header;
using service::http::Limits;
using service::http::ParseError;
using service::http::Request;
using service::http::RequestParser;

struct Outcome {
    std::vector<Request> requests;
    std::optional<ParseError> error;
    bool finished = false;
    bool operator==(const Outcome&) const = default;
};

std::string_view Text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void CheckRequest(const Request& r, const Limits& limits) {
    FUZZ_CHECK(service::http::text::IsToken(r.method));
    FUZZ_CHECK(r.minorVersion == 0 || r.minorVersion == 1);
    FUZZ_CHECK(r.method.size() + 1 + r.target.size() + 11 <= limits.requestLine);
    const std::size_t question = r.target.find('?');
    FUZZ_CHECK(service::http::DecodePath(std::string_view(r.target).substr(0, question)) == r.path);
    FUZZ_CHECK(question == std::string::npos ? r.query.empty()
                                             : r.query == r.target.substr(question + 1));
    FUZZ_CHECK(r.headers.size() <= limits.headerCount);
    std::size_t section = 2;
    for (const Header& h : r.headers) {
        FUZZ_CHECK(service::http::text::IsToken(h.name));
        FUZZ_CHECK(h.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        section += h.name.size() + 1 + h.value.size() + 2;
    }
    FUZZ_CHECK(section <= limits.headerSection);
    FUZZ_CHECK(r.body.size() <= limits.body);
    if (std::optional<std::string_view> length = r.header("Content-Length")) {
        while (length->size() > 1 && length->front() == '0')
            length->remove_prefix(1);
        FUZZ_CHECK(*length == std::to_string(r.body.size()));
    } else {
        FUZZ_CHECK(r.body.empty());
    }
    FUZZ_CHECK(!r.header("Transfer-Encoding"));
    const std::size_t hosts = r.headerValues("Host").size();
    FUZZ_CHECK(hosts == 1 || (hosts == 0 && r.minorVersion == 0));
    FUZZ_CHECK(!r.keepAlive || r.minorVersion == 1);
}

// The request written out as its fields say, with no byte more than it came in.
std::string Written(const Request& r) {
    std::string out = r.method;
    out.push_back(' ');
    out.append(r.target);
    out.append(r.minorVersion == 1 ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
    for (const Header& h : r.headers) {
        out.append(h.name);
        out.push_back(':');
        out.append(h.value);
        out.append("\r\n");
    }
    out.append("\r\n");
    out.append(r.body);
    return out;
}

// Takes every request after each read, as the front does, and checks what is held.
Outcome Parse(const std::vector<std::string_view>& reads, const Limits& limits) {
    RequestParser parser(limits);
    Outcome out;
    for (std::string_view read : reads) {
        parser.feed(read);
        while (std::optional<Request> r = parser.next())
            out.requests.push_back(std::move(*r));
        FUZZ_CHECK(parser.buffered() <=
                   limits.requestLine + limits.headerSection + limits.body + read.size());
    }
    out.error = parser.error();
    out.finished = parser.finished();
    FUZZ_CHECK(!(out.error && out.finished));
    return out;
}

bool IsParserStatus(int status) {
    return status == 400 || status == 413 || status == 414 || status == 431 || status == 501 ||
           status == 505;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    fuzz::Deliveries deliveries(input);
    // Small limits as often as the defaults, so that short inputs reach every limit.
    Limits limits;
    if (deliveries.choose(2) == 1) {
        limits.requestLine = 48;
        limits.headerSection = 96;
        limits.headerCount = 3;
        limits.body = 16;
    }
    const std::size_t cut = deliveries.choose(static_cast<std::uint32_t>(size) + 1);

    std::vector<std::string_view> pieces;
    for (auto piece = deliveries.nextPiece(); !piece.empty(); piece = deliveries.nextPiece())
        pieces.push_back(Text(piece));
    const std::string_view all = Text(input);
    const Outcome cutUp = Parse(pieces, limits);
    const Outcome inTwo = Parse({all.substr(0, cut), all.substr(cut)}, limits);
    FUZZ_CHECK(cutUp == inTwo);
    FUZZ_CHECK(Parse({all}, limits) == cutUp);

    if (cutUp.error) {
        FUZZ_CHECK(IsParserStatus(cutUp.error->status));
        FUZZ_CHECK(!cutUp.error->reason.empty());
        const std::string answer = WriteResponse(ErrorResponse(*cutUp.error));
        FUZZ_CHECK(answer.find("\r\nConnection: close\r\n") != std::string::npos);
    }
    for (const Request& r : cutUp.requests) {
        CheckRequest(r, limits);
        const std::string again = Written(r);
        const Outcome reread = Parse({again}, limits);
        FUZZ_CHECK(!reread.error && reread.requests.size() == 1);
        FUZZ_CHECK(reread.requests.front() == r);
    }

    const std::string json = service::http::JsonString(all);
    FUZZ_CHECK(json.size() >= 2 && json.front() == '"' && json.back() == '"');
    FUZZ_CHECK(service::http::text::IsUtf8(json));
    for (char c : json)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    return 0;
}
