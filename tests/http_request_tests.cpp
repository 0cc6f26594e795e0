/*
 * Feeds raw bytes to RequestParser and checks the requests, the refusal status and the state that
 * come out, then checks DecodePath on its own. Most tests go through Parse, which feeds piece by
 * piece, drains next() after each one and gathers the results in an Outcome that can be compared
 * as a whole. Where the state between reads matters, a test drives the parser itself: feed, then
 * next(), and after that error(), buffered(), midRequest() or takeContinue().
 */
#include "service/http_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace service::http {
// Lets GoogleTest print a refusal as its status and reason when an expectation fails. It is found
// by argument-dependent lookup, so it has to stand in the namespace of ParseError.
void PrintTo(const ParseError& error, std::ostream* out) {
    *out << error.status << " (" << error.reason << ")";
}
} // namespace service::http

namespace {

using service::http::DecodePath;
using service::http::Limits;
using service::http::ParseError;
using service::http::Request;
using service::http::RequestParser;

// What a connection's bytes gave: the requests in order, then the refusal if any.
struct Outcome {
    std::vector<Request> requests;
    std::optional<ParseError> error;
    // Set once a request that closes the connection has been taken; more bytes then give no more
    // requests.
    bool finished = false;
    bool operator==(const Outcome&) const = default;
};

// Feeds the pieces one read at a time, taking every request after each as the front does.
Outcome Parse(const std::vector<std::string_view>& pieces, Limits limits = {}) {
    RequestParser parser(limits);
    Outcome out;
    for (std::string_view piece : pieces) {
        parser.feed(piece);
        // next() gives one request per call, so a piece that ends several requests needs the loop;
        // requests taken before a refusal stay in the outcome.
        while (std::optional<Request> r = parser.next())
            out.requests.push_back(std::move(*r));
    }
    out.error = parser.error();
    out.finished = parser.finished();
    return out;
}

Outcome Parse(std::string_view bytes, Limits limits = {}) {
    return Parse(std::vector<std::string_view>{bytes}, limits);
}

// Gives nothing when the bytes were not refused, which includes a request that is still
// incomplete; it does not say that a request came out.
std::optional<int> StatusOf(std::string_view bytes, Limits limits = {}) {
    const Outcome out = Parse(bytes, limits);
    if (!out.error)
        return std::nullopt;
    return out.error->status;
}

// Ends the request line with CRLF and adds the empty line that closes the head. Headers passed in
// bring their own CRLF, so malformed line ends can be passed as they are. The default supplies the
// Host that a 1.1 request cannot go without.
std::string Head(std::string_view requestLine, std::string_view headers = "Host: a\r\n") {
    std::string out(requestLine);
    out.append("\r\n");
    out.append(headers);
    out.append("\r\n");
    return out;
}

// Content-Length has to follow the body: 17 characters of JSON and the line feed make 18. If they
// drift apart, the rest of the body is read as the next request or the parser waits for more.
const std::string kPatch = "PATCH /v1/units/3?dry=1 HTTP/1.1\r\n"
                           "Host: 127.0.0.1:5380\r\n"
                           "content-type: application/json\r\n"
                           "Content-Length: 18\r\n"
                           "X-Empty:\r\n"
                           "X-Spaced: \t two  words \t\r\n"
                           "\r\n"
                           "{\"high.gain\": -3}\n";

TEST(HttpRequestParser, TakesTheWholeRequest) {
    const Outcome out = Parse(kPatch);
    ASSERT_FALSE(out.error);
    ASSERT_EQ(out.requests.size(), 1u);
    const Request& r = out.requests.front();
    EXPECT_EQ(r.method, "PATCH");
    EXPECT_EQ(r.target, "/v1/units/3?dry=1");
    EXPECT_EQ(r.path, "/v1/units/3");
    EXPECT_EQ(r.query, "dry=1");
    EXPECT_EQ(r.minorVersion, 1);
    EXPECT_EQ(r.body, "{\"high.gain\": -3}\n");
    EXPECT_TRUE(r.keepAlive);
    // Names match in either case. A value loses its outer spaces and tabs but keeps the inner
    // ones, an empty header gives an empty value, and an absent one gives none: Content is just
    // the beginning of two names and must not match.
    EXPECT_EQ(r.header("CONTENT-TYPE"), "application/json");
    EXPECT_EQ(r.header("host"), "127.0.0.1:5380");
    EXPECT_EQ(r.header("x-empty"), "");
    EXPECT_EQ(r.header("X-Spaced"), "two  words");
    EXPECT_FALSE(r.header("Content"));
}

// Every refusal, and the status it is answered with before the connection closes.
TEST(HttpRequestParser, RefusesMalformedRequestsWithTheirStatus) {
    const std::string cl = "Content-Length: 2\r\n";
    // The status tells the broken rules apart. A well-formed version other than 1.0 or 1.1 gives
    // 505, a misshapen one such as HTTP/1.10 gives 400. Transfer-Encoding alone gives 501,
    // together with Content-Length 400. A length over 65536 gives 413, but 400 once a non-digit
    // follows, however large the digits before it. An overlong request line gives 414 when the
    // target is what runs on, and 400 when the method or the version does.
    const struct {
        std::string bytes;
        int status;
    } cases[] = {
        // The request line.
        {Head("GET /"), 400},
        {Head("GET  / HTTP/1.1"), 400},
        {Head("GET / HTTP/1.1 "), 400},
        {Head("GET\t/ HTTP/1.1"), 400},
        {Head("G(T / HTTP/1.1"), 400},
        {Head(" GET / HTTP/1.1"), 400},
        {Head("GET / http/1.1"), 400},
        {Head("GET / HTTP/1.10"), 400},
        {Head("GET / HTTP/11"), 400},
        {Head("GET / HTTP/2.0"), 505},
        {Head("GET / HTTP/0.9"), 505},
        {Head("GET / HTTP/1.2"), 505},
        {Head("GET * HTTP/1.1"), 400},
        {Head("GET http://a/v1 HTTP/1.1"), 400},
        {Head("GET /a b HTTP/1.1"), 400},
        {Head("GET /a#b HTTP/1.1"), 400},
        {Head("GET /\x7F HTTP/1.1"), 400},
        {Head("GET /\xC3\xA9 HTTP/1.1"), 400},
        {Head("GET /a%2Fb HTTP/1.1"), 400},
        {Head("GET /a/../b HTTP/1.1"), 400},
        {Head("GET /a%00 HTTP/1.1"), 400},
        {"GET / HTTP/1.1\nHost: a\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\r\nHost: a\r\n\r\n", 400},
        {"\n", 400},
        // The headers.
        {Head("GET / HTTP/1.1", "Host: a\r\n continued\r\n"), 400},
        {Head("GET / HTTP/1.1", "Host: a\r\nX: b\r\n\tcontinued\r\n"), 400},
        {Head("GET / HTTP/1.1", "Host : a\r\n"), 400},
        {Head("GET / HTTP/1.1", "Host: a\r\nno colon\r\n"), 400},
        {Head("GET / HTTP/1.1", "Host: a\r\n: empty name\r\n"), 400},
        {Head("GET / HTTP/1.1", "Host: a\r\nX\x01Y: b\r\n"), 400},
        {Head("GET / HTTP/1.1", "Host: a\r\nX: b\x01"
                                "c\r\n"),
         400},
        {Head("GET / HTTP/1.1", "Host: a\r\nX: b\x7F\r\n"), 400},
        {Head("GET / HTTP/1.1", std::string("Host: a\r\nX: b\0c\r\n", 18)), 400},
        {Head("GET / HTTP/1.1", "Host: a\r\nX: b\rc\r\n"), 400},
        {Head("GET / HTTP/1.1", "Host: a\nX: b\r\n"), 400},
        {Head("GET / HTTP/1.1", "Host: a\r\n\n"), 400},
        // Host.
        {Head("GET / HTTP/1.1", ""), 400},
        {Head("GET / HTTP/1.1", "Host: a\r\nhost: b\r\n"), 400},
        {Head("GET / HTTP/1.0", "Host: a\r\nHost: a\r\n"), 400},
        // Framing of the body.
        {Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: -1\r\n"), 400},
        {Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: +2\r\n"), 400},
        {Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: 0x2\r\n"), 400},
        {Head("POST / HTTP/1.1", "Host: a\r\nContent-Length:\r\n"), 400},
        {Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: 2, 2\r\n"), 400},
        {Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: 2 2\r\n"), 400},
        {Head("POST / HTTP/1.1", "Host: a\r\n" + cl + cl), 400},
        {Head("POST / HTTP/1.1", "Host: a\r\n" + cl + "Transfer-Encoding: chunked\r\n"), 400},
        {Head("POST / HTTP/1.1", "Host: a\r\nTransfer-Encoding: chunked\r\n"), 501},
        {Head("POST / HTTP/1.1", "Host: a\r\nTransfer-Encoding: gzip\r\n"), 501},
        {Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: 65537\r\n"), 413},
        {Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: 99999999999999999999999\r\n"), 413},
        // 2^64: a length that wraps to 0 in 64 bits
        {Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: 18446744073709551616\r\n"), 413},
        {Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: 99999999999999999999x\r\n"), 400},
        // The limits.
        {Head("GET /" + std::string(9000, 'a') + " HTTP/1.1"), 414},
        {Head("GET /a HTTP/1.1" + std::string(9000, '1')), 400},
        {Head(std::string(9000, 'G') + " / HTTP/1.1"), 400},
        {Head("GET / HTTP/1.1", "Host: a\r\nX: " + std::string(17000, 'b') + "\r\n"), 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 80)));
        EXPECT_EQ(StatusOf(c.bytes), c.status);
    }
}

TEST(HttpRequestParser, TakesWhatTheRulesAllow) {
    // The near side of the limits refused above: a body of 65536 bytes is taken where 65537 is
    // not, and %2F may stand in a query though not in a path. A length of 00 is zero, so that
    // request is complete without a body.
    const std::string cases[] = {
        Head("GET / HTTP/1.0", ""), // 1.0 needs no Host
        Head("GET /v1/units?a=%2F&b=/?c HTTP/1.1"),
        Head("DELETE /a;b=c/d:e@f!$&'()*+,=-._~ HTTP/1.1"),
        Head("GET / HTTP/1.1", "Host: a\r\nX: \xC3\xA9\xFF\r\n"), // obs-text in a value
        "\r\n\r\n" + Head("GET / HTTP/1.1"),                      // empty lines before it
        Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: 00\r\n"),
        Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: 65536\r\n") + std::string(65536, 'x'),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 80)));
        const Outcome out = Parse(bytes);
        EXPECT_FALSE(out.error);
        // No refusal is not enough, as an incomplete request gives none either; the request must
        // have come out.
        EXPECT_EQ(out.requests.size(), 1u);
    }
}

// A socket hands over bytes as they come: every cut of the same bytes gives the same requests.
TEST(HttpRequestParser, EverySplitParsesTheSame) {
    // The third request closes the connection, so the one begun after it must not appear. Its body
    // runs straight into the next request line, which leaves Content-Length 3 as the sole mark of
    // where abc ends.
    const std::string bytes = kPatch + Head("GET /v1/health HTTP/1.1") +
                              "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n"
                              "Connection: close\r\n\r\nabcGET /after HTTP/1.1\r\n";
    const Outcome whole = Parse(bytes);
    ASSERT_EQ(whole.requests.size(), 3u);
    ASSERT_FALSE(whole.error);
    EXPECT_TRUE(whole.finished);
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        const std::string_view all(bytes);
        EXPECT_EQ(Parse({all.substr(0, cut), all.substr(cut)}), whole) << "cut at " << cut;
    }
    std::vector<std::string_view> bytewise;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytewise.push_back(std::string_view(bytes).substr(i, 1));
    EXPECT_EQ(Parse(bytewise), whole);
}

TEST(HttpRequestParser, RefusalsDoNotDependOnTheCuts) {
    Limits small;
    // Line ends count. GET / with 17 letters and the version is 31 bytes, 33 with CRLF, one over;
    // 16 letters make exactly 32.
    small.requestLine = 32;
    small.headerSection = 40;
    small.headerCount = 2;
    small.body = 4;
    const std::string cases[] = {
        Head("GET /" + std::string(17, 'a') + " HTTP/1.1"), // one byte over: 414
        Head("GET /" + std::string(16, 'a') + " HTTP/1.1"), // at the limit: taken
        Head("GET / HTTP/1.1", "Host: a\r\nX: " + std::string(25, 'b') + "\r\n"), // 431
        Head("GET / HTTP/1.1", "Host: a\r\nX: " + std::string(24, 'b') + "\r\n"), // taken
        Head("GET /a HTTP/1.1" + std::string(20, '1')),                           // 400: no version
        Head("GET / HTTP/1.1", "Host: a\r\nX: b\r\nY: c\r\n"),                    // 431
        Head("GET / HTTP/1.1", "Host: a\r\nX: b\x01\r\n") + "tail",
        Head("POST / HTTP/1.1", "Host: a\r\nContent-Length: 5\r\n"),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const Outcome whole = Parse(bytes, small);
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            const std::string_view all(bytes);
            EXPECT_EQ(Parse({all.substr(0, cut), all.substr(cut)}, small), whole)
                << "cut at " << cut;
        }
    }
    // The loop proves just that the runs agree; these lines pin what they agree on. They go by
    // position, so a case inserted in the middle shifts them.
    EXPECT_EQ(StatusOf(cases[0], small), 414);
    EXPECT_EQ(StatusOf(cases[1], small), std::nullopt);
    EXPECT_EQ(StatusOf(cases[2], small), 431);
    EXPECT_EQ(StatusOf(cases[3], small), std::nullopt);
    EXPECT_EQ(StatusOf(cases[4], small), 400);
    EXPECT_EQ(StatusOf(cases[5], small), 431);
}

TEST(HttpRequestParser, PipelinedRequestsComeInOrder) {
    const std::string bytes = Head("GET /one HTTP/1.1") + kPatch + Head("GET /three HTTP/1.1");
    RequestParser parser;
    parser.feed(bytes);
    std::vector<std::string> paths;
    while (std::optional<Request> r = parser.next())
        paths.push_back(r->path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/one", "/v1/units/3", "/three"}));
    EXPECT_EQ(parser.buffered(), 0u);
    EXPECT_FALSE(parser.midRequest());

    // The next one, begun in the same read, waits whole in the parser.
    parser.feed("GET /four HTTP/1.1\r\nHo");
    // The read stopped inside the name Host; the parser keeps what it has and joins the rest on
    // the next feed.
    EXPECT_FALSE(parser.next());
    EXPECT_TRUE(parser.midRequest());
    parser.feed("st: a\r\n\r\n");
    const std::optional<Request> four = parser.next();
    ASSERT_TRUE(four);
    EXPECT_EQ(four->path, "/four");
}

TEST(HttpRequestParser, RefusesATooLargeBodyBeforeItsFirstByte) {
    RequestParser parser;
    // The declared length is one over the default limit, and no body byte is sent: the refusal
    // must come from the head alone.
    parser.feed("PUT /v1/units/1 HTTP/1.1\r\nHost: a\r\nContent-Length: 65537\r\n\r\n");
    EXPECT_FALSE(parser.next());
    ASSERT_TRUE(parser.error());
    EXPECT_EQ(parser.error()->status, 413);
    EXPECT_EQ(parser.buffered(), 0u);
    parser.feed(std::string(65537, 'x')); // the body that follows is dropped, not held
    EXPECT_FALSE(parser.next());
    EXPECT_EQ(parser.buffered(), 0u);
}

// A client that never ends its headers is refused at the limit, one byte at a time or not.
TEST(HttpRequestParser, RefusesAnEndlessHeaderSectionAtItsLimit) {
    const Limits limits;
    const std::string line = "GET / HTTP/1.1\r\n";
    const std::string start = "Host: a\r\nX-Filler: ";
    RequestParser parser;
    parser.feed(line);
    parser.feed(start);
    EXPECT_FALSE(parser.next());
    std::size_t sent = start.size(); // bytes of the header section
    while (!parser.error() && sent < 2 * limits.headerSection) {
        parser.feed("f");
        ++sent;
        EXPECT_FALSE(parser.next());
        ASSERT_LE(parser.buffered(), limits.headerSection) << "after " << sent << " bytes";
    }
    ASSERT_TRUE(parser.error());
    EXPECT_EQ(parser.error()->status, 431);
    // A section that has filled the limit without its closing empty line can no longer fit, so the
    // refusal comes on that byte and not one later.
    EXPECT_EQ(sent, limits.headerSection);
    EXPECT_EQ(parser.buffered(), 0u);

    // One read far over the limit is refused as a whole and then dropped.
    RequestParser big;
    big.feed(line + start + std::string(3 * limits.headerSection, 'f'));
    EXPECT_FALSE(big.next());
    ASSERT_TRUE(big.error());
    EXPECT_EQ(big.error()->status, 431);
    EXPECT_EQ(big.buffered(), 0u);

    // Many short lines: the count is a limit of its own.
    std::string many = line;
    // 65 lines are one over the count of 64. Neither Host nor the closing empty line is there, so
    // the refusal comes while the section is still open; below, Host and 63 others make 64 and
    // pass.
    for (int i = 0; i < 65; ++i)
        many.append("X: y\r\n");
    EXPECT_EQ(StatusOf(many), 431);
    many = line;
    many.append("Host: a\r\n");
    for (int i = 0; i < 63; ++i)
        many.append("X: y\r\n");
    many.append("\r\n");
    EXPECT_EQ(StatusOf(many), std::nullopt);
}

TEST(HttpRequestParser, RefusesAnEndlessRequestLineAtItsLimit) {
    const Limits limits;
    RequestParser parser;
    parser.feed("GET /");
    std::size_t sent = 5;
    while (!parser.error() && sent < 2 * limits.requestLine) {
        parser.feed("a");
        ++sent;
        EXPECT_FALSE(parser.next());
        ASSERT_LE(parser.buffered(), limits.requestLine);
    }
    ASSERT_TRUE(parser.error());
    EXPECT_EQ(parser.error()->status, 414);
    EXPECT_EQ(sent, limits.requestLine);
}

TEST(HttpRequestParser, KeepsTheConnectionAsTheVersionAndConnectionSay) {
    // Connection is read as a comma list without regard to case and across repeated lines, and a
    // close in it wins over keep-alive. The whole token counts, so closed does not close. A 1.0
    // request closes even when it asks for keep-alive.
    const struct {
        std::string head;
        bool keepAlive;
    } cases[] = {
        {Head("GET / HTTP/1.1"), true},
        {Head("GET / HTTP/1.1", "Host: a\r\nConnection: close\r\n"), false},
        {Head("GET / HTTP/1.1", "Host: a\r\nConnection: Keep-Alive, CLOSE\r\n"), false},
        {Head("GET / HTTP/1.1", "Host: a\r\nConnection: upgrade\r\nConnection: close\r\n"), false},
        {Head("GET / HTTP/1.1", "Host: a\r\nConnection: closed\r\n"), true},
        {Head("GET / HTTP/1.0", ""), false},
        {Head("GET / HTTP/1.0", "Connection: keep-alive\r\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        const Outcome out = Parse(c.head + Head("GET /next HTTP/1.1"));
        ASSERT_FALSE(out.error);
        ASSERT_FALSE(out.requests.empty());
        EXPECT_EQ(out.requests.front().keepAlive, c.keepAlive);
        // After a request that closes, what follows is not taken.
        EXPECT_EQ(out.requests.size(), c.keepAlive ? 2u : 1u);
        EXPECT_EQ(out.finished, !c.keepAlive);
    }
}

TEST(HttpRequestParser, AsksForContinueOnceWhileTheBodyIsDue) {
    RequestParser parser;
    parser.feed("POST /v1/copy HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n"
                "Content-Length: 2\r\n\r\n");
    EXPECT_FALSE(parser.next());
    // The first call hands over the request for an interim answer and clears it, so the caller
    // cannot send it twice for one request.
    EXPECT_TRUE(parser.takeContinue());
    EXPECT_FALSE(parser.takeContinue());
    parser.feed("{}");
    const std::optional<Request> r = parser.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "{}");

    // Body and head together: no interim answer is due.
    parser.feed("POST / HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n"
                "Content-Length: 2\r\n\r\n{}");
    EXPECT_TRUE(parser.next());
    EXPECT_FALSE(parser.takeContinue());
}

TEST(HttpRequestPath, DecodesSafelyAndRefusesTheRest) {
    // Escapes are decoded once and the result is checked: %25 gives a plain percent sign, while
    // %2e%2E becomes a segment of two dots and is refused like the bare one. An escaped slash is
    // refused, since decoding it would add a segment; a backslash is refused in either form. Names
    // that merely contain dots, such as .b or three dots, pass. Decoded bytes must be valid UTF-8
    // and hold no control characters.
    const struct {
        std::string_view path;
        std::optional<std::string> decoded;
    } cases[] = {
        {"/", "/"},
        {"/v1/units/3", "/v1/units/3"},
        {"/a%20b", "/a b"},
        {"/%41%6a", "/Aj"},
        {"/caf%C3%A9", "/caf\xC3\xA9"},
        {"/%F0%9F%94%8A", "/\xF0\x9F\x94\x8A"},
        {"/a/.b/..c/...", "/a/.b/..c/..."},
        {"//a", "//a"},
        {"/%25", "/%"},
        {"", std::nullopt},
        {"a", std::nullopt},
        {"/..", std::nullopt},
        {"/a/../b", std::nullopt},
        {"/a/.", std::nullopt},
        {"/./a", std::nullopt},
        {"/%2e%2E", std::nullopt},
        {"/a/%2e/b", std::nullopt},
        {"/a%2Fb", std::nullopt},
        {"/a%2fb", std::nullopt},
        {"/a%5Cb", std::nullopt},
        {"/a\\b", std::nullopt},
        {"/a%00", std::nullopt},
        {std::string_view("/a\0", 3), std::nullopt},
        {"/a%", std::nullopt},
        {"/a%4", std::nullopt},
        {"/a%G0", std::nullopt},
        {"/%C3", std::nullopt},          // a sequence cut short
        {"/%C0%AF", std::nullopt},       // an overlong '/'
        {"/%ED%A0%80", std::nullopt},    // a surrogate
        {"/%F4%90%80%80", std::nullopt}, // above U+10FFFF
        {"/%FF", std::nullopt},
        {"/%0A", std::nullopt},
        {"/%7F", std::nullopt},
        {"/%7E", "/~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.path)));
        EXPECT_EQ(DecodePath(c.path), c.decoded);
    }
}

} // namespace
