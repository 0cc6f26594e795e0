/*
 * Cuts a connection's byte stream into requests and checks each piece as it is taken. feed()
 * appends to buffer_, and next() works through it in three stages, request line, headers and body,
 * filling current_ until it can be handed out whole. consumed_ and scanned_ are offsets into
 * buffer_, with scanned_ at or past consumed_, so code that shortens the front must move both.
 * Refusals go through fail(), which sets error_ and drops the bytes; after that, or after a
 * request that ends the connection, feed() and next() do nothing. DecodePath() stands apart from
 * the parser's state and can be called on its own.
 */
#include "http_request.h"

#include "http_text.h"

#include <utility>

namespace service::http {

namespace {

using text::EqualsNoCase;
using text::IsToken;

// RFC 3986's pchar with '/' and '?': what an origin-form target may hold unescaped.
bool IsTargetChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // '%' passes alone here; DecodePath() checks that two digits follow, and does so for the path,
    // not the query. '#', a space and bytes from 0x80 up are not in the set, so a fragment or raw
    // UTF-8 in a target is refused.
    return std::string_view("-._~!$&'()*+,;=:@/?%").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

// The value of one hexadecimal digit in either case ('b' gives 11), or -1, which a caller must
// test before combining two of them.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsWhitespace(char c) {
    return c == ' ' || c == '\t';
}

// Gives a view into the same bytes, so it lives no longer than they do; a string of nothing but
// spaces and tabs comes back empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsWhitespace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsWhitespace(s.back()))
        s.remove_suffix(1);
    return s;
}

// RFC 9110 §5.5: visible characters, obs-text, and space or tab between them.
bool IsFieldValue(std::string_view value) {
    for (char ch : value) {
        // Where char is signed, a byte from 0x80 up would be negative and fail the test against
        // 0x20, so the comparison is made unsigned.
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 0x20 || c == 0x7F))
            return false;
    }
    return true;
}

// Whether a comma-separated list (Connection, Expect) names the token.
bool ListHas(const std::vector<std::string_view>& values, std::string_view token) {
    // Each header line is split by itself, so a token is found whether the list came on one line
    // or several. "keep-alive, Close" holds "close": the second piece is " Close", trimmed and
    // compared without case.
    for (std::string_view value : values) {
        while (!value.empty()) {
            const std::size_t comma = value.find(',');
            // Without a comma, substr(0, npos) is the whole remainder, which is then the last
            // item.
            if (EqualsNoCase(Trim(value.substr(0, comma)), token))
                return true;
            if (comma == std::string_view::npos)
                break;
            value.remove_prefix(comma + 1);
        }
    }
    return false;
}

// A request line over its limit, judged by its first limit's worth of bytes: past the method,
// it is the target that is too long, unless what follows it is already no HTTP version.
int LongLineStatus(std::string_view prefix) {
    const std::size_t sp1 = prefix.find(' ');
    if (sp1 == std::string_view::npos)
        return 400;
    const std::size_t sp2 = prefix.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos)
        return 414;
    // Nine bytes after the second space can still be a version and its CR, so the target is blamed
    // (414); with ten or more the tail is no version and the line is malformed (400).
    return prefix.size() - (sp2 + 1) > std::string_view("HTTP/1.1\r").size() ? 400 : 414;
}

} // namespace

// The view points into this request's own headers: it must not outlive the request or a change to
// them.
std::optional<std::string_view> Request::header(std::string_view name) const {
    for (const Header& h : headers) {
        if (EqualsNoCase(h.name, name))
            return std::string_view(h.value);
    }
    return std::nullopt;
}

std::vector<std::string_view> Request::headerValues(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const Header& h : headers) {
        if (EqualsNoCase(h.name, name))
            values.emplace_back(h.value);
    }
    return values;
}

std::optional<std::string> DecodePath(std::string_view path) {
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::string out;
    // Decoding never lengthens the text, as an escape of three bytes becomes one, so this one
    // allocation is enough.
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c <= 0x20 || c == 0x7F || c == '\\')
            return std::nullopt;
        if (c != '%') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // An escape needs three bytes from its '%': in "/a%4" only two are left, and reading on
        // would pass the end.
        if (path.size() - i < 3)
            return std::nullopt;
        const int high = HexDigit(path[i + 1]);
        const int low = HexDigit(path[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        const char decoded = static_cast<char>(high * 16 + low);
        const auto byte = static_cast<unsigned char>(decoded);
        // The same bytes are refused in escaped form, so "%2F", "%5C" and "%00" fail. A space
        // differs: raw it is refused above, but "%20" gives 0x20 and is kept.
        if (byte < 0x20 || byte == 0x7F || decoded == '/' || decoded == '\\')
            return std::nullopt;
        out.push_back(decoded);
        // With the loop's own increment this steps over all three bytes of the escape.
        i += 2;
    }
    // Checked on the decoded whole, because one character may be spread over several escapes, as
    // in "%C3%A9".
    if (!text::IsUtf8(out))
        return std::nullopt;
    // Dot segments are looked for after decoding, so "/a/%2e%2e/b" is refused like "/a/../b". At
    // the top of each round rest begins with '/'. Empty segments, as in "/a//b", pass and stay in
    // the result.
    std::string_view rest(out);
    while (!rest.empty()) {
        rest.remove_prefix(1); // the '/'
        const std::string_view segment = rest.substr(0, rest.find('/'));
        if (segment == "." || segment == "..")
            return std::nullopt;
        rest.remove_prefix(segment.size());
    }
    return out;
}

RequestParser::RequestParser(Limits limits) : limits_(limits) {}

void RequestParser::feed(std::string_view bytes) {
    if (error_ || finished_)
        return;
    // Dropping the parsed bytes before appending keeps buffer_ from growing over the life of a
    // connection.
    compact();
    buffer_.append(bytes);
}

bool RequestParser::midRequest() const {
    // Past the request line the answer is yes even with nothing buffered, since the lines already
    // taken sit in current_.
    return !error_ && !finished_ && (stage_ != Stage::RequestLine || buffered() > 0);
}

bool RequestParser::takeContinue() {
    return std::exchange(continueDue_, false);
}

// Returns false so that the take functions can end with "return fail(...)". It clears buffer_, so
// views into it, such as the line being parsed, must not be read afterwards.
bool RequestParser::fail(int status, std::string reason) {
    error_ = ParseError{status, std::move(reason)};
    buffer_.clear();
    buffer_.shrink_to_fit();
    consumed_ = scanned_ = 0;
    continueDue_ = false;
    return false;
}

void RequestParser::compact() {
    if (consumed_ == 0)
        return;
    buffer_.erase(0, consumed_);
    // Does not wrap below zero, because scanned_ is kept at or past consumed_.
    scanned_ -= consumed_;
    consumed_ = 0;
}

std::optional<Request> RequestParser::next() {
    while (!error_ && !finished_) {
        if (stage_ == Stage::Body) {
            // A body of length 0 passes at once, so a request without one is yielded in the same
            // call that read its empty line.
            if (buffered() < bodyLength_) {
                compact();
                return std::nullopt;
            }
            current_.body.assign(buffer_, consumed_, bodyLength_);
            consumed_ += bodyLength_;
            // Without this the search for the next LF would start inside the body just taken.
            scanned_ = consumed_;
            // Leaves a default request behind, so that no header or query of this one reaches the
            // next.
            Request done = std::exchange(current_, Request{});
            stage_ = Stage::RequestLine;
            continueDue_ = false;
            if (!done.keepAlive) {
                finished_ = true;
                buffer_.clear();
                consumed_ = scanned_ = 0;
            }
            // The bytes taken stay until more are needed: a read of many pipelined requests
            // is moved once, not once a request.
            return done;
        }

        const std::size_t start = consumed_;
        const std::size_t lf = buffer_.find('\n', scanned_);
        // A line is measured with its CRLF. A line still open at the limit can only end
        // beyond it, so it is refused as soon as the limit is reached: however the bytes are
        // cut into reads, the same bytes give the same answer and no more than the limit waits.
        const std::size_t length =
            lf == std::string::npos ? buffer_.size() - start : lf + 1 - start;
        // With a request-line limit of 8192, a finished line of 8192 bytes passes. An open line is
        // refused once 8192 bytes are held, because its LF would be at least the 8193rd. Header
        // lines are measured the same way, on top of the section's earlier lines.
        const bool over =
            stage_ == Stage::RequestLine
                ? (lf == std::string::npos ? length >= limits_.requestLine
                                           : length > limits_.requestLine)
                : (lf == std::string::npos ? sectionBytes_ + length >= limits_.headerSection
                                           : sectionBytes_ + length > limits_.headerSection);
        // Over the limit in the request-line stage, at least limits_.requestLine bytes are held
        // from start, so the prefix judged below lies within the buffer.
        if (over) {
            if (stage_ == Stage::Headers)
                fail(431, "the header section is too large");
            else if (LongLineStatus(
                         std::string_view(buffer_.data() + start, limits_.requestLine)) == 414)
                fail(414, "the request target is too long");
            else
                fail(400, "the request line is too long");
            return std::nullopt;
        }
        if (lf == std::string::npos) {
            // The next call searches new bytes only, so a line arriving in small pieces is not
            // scanned again from its start.
            scanned_ = buffer_.size();
            compact();
            return std::nullopt;
        }

        const std::string_view line(buffer_.data() + start, length);
        // Only the offsets move; the bytes stay in place, so line remains valid while it is
        // parsed.
        consumed_ = scanned_ = lf + 1;
        // The length test comes first because a lone LF has no byte before it to look at.
        if (length < 2 || line[length - 2] != '\r') {
            fail(400, "a line ends without CR");
            return std::nullopt;
        }
        const std::string_view content = line.substr(0, length - 2);
        if (content.find('\r') != std::string_view::npos) {
            fail(400, "a line holds a bare CR");
            return std::nullopt;
        }
        if (stage_ == Stage::RequestLine) {
            // RFC 9112 §2.2: empty lines before a request are skipped (a client's CRLF
            // after a body).
            if (content.empty())
                continue;
            if (!takeRequestLine(content))
                return std::nullopt;
            stage_ = Stage::Headers;
            sectionBytes_ = 0;
            continue;
        }
        sectionBytes_ += length;
        // An empty line ends the head. Both functions have already recorded the error when they
        // return false; after a good finishHead() the loop goes on to the body.
        if (content.empty() ? !finishHead() : !takeHeaderLine(content))
            return std::nullopt;
    }
    return std::nullopt;
}

bool RequestParser::takeRequestLine(std::string_view line) {
    const std::size_t sp1 = line.find(' ');
    if (sp1 == std::string_view::npos)
        return fail(400, "the request line is malformed");
    // The line is split at its first two spaces. A further space lands in the version, which then
    // fails its check.
    const std::size_t sp2 = line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos)
        return fail(400, "the request line is malformed");
    const std::string_view method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (!IsToken(method))
        return fail(400, "the method is malformed");
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || !digit(version[5]) ||
        version[6] != '.' || !digit(version[7]))
        return fail(400, "the HTTP version is malformed");
    // A well-formed version of another number, such as "HTTP/2.0", gets 505 rather than 400.
    if (version[5] != '1' || (version[7] != '0' && version[7] != '1'))
        return fail(505, "only HTTP/1.0 and HTTP/1.1 are served");
    if (target.empty())
        return fail(400, "the request target is empty");
    for (char c : target) {
        if (!IsTargetChar(static_cast<unsigned char>(c)))
            return fail(400, "the request target holds a character it may not");
    }
    if (target.front() != '/')
        return fail(400, "the request target is not a path");
    // Split before decoding, so an escaped "%3F" stays in the path. "/a?x=1?y" gives the path "/a"
    // and the query "x=1?y".
    const std::size_t question = target.find('?');
    std::optional<std::string> path = DecodePath(target.substr(0, question));
    if (!path)
        return fail(400, "the request path is refused");
    // Filled only once the whole line has passed. The members are strings, so they keep their own
    // copies when buffer_ is later moved or cleared.
    current_.method = method;
    current_.target = target;
    current_.path = std::move(*path);
    current_.query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    current_.minorVersion = version[7] - '0';
    return true;
}

bool RequestParser::takeHeaderLine(std::string_view line) {
    // The line must not be empty; next() sends empty ones to finishHead().
    if (IsWhitespace(line.front()))
        return fail(400, "a header line is folded");
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return fail(400, "a header line has no colon");
    // Not trimmed, so that a space before the colon reaches the token check.
    const std::string_view name = line.substr(0, colon);
    if (!IsToken(name))
        return fail(400, "a header name is malformed");
    const std::string_view value = Trim(line.substr(colon + 1));
    if (!IsFieldValue(value))
        return fail(400, "a header value holds a control character");
    // Tested before adding: with a count of 64 the 64th line is taken and the 65th refused.
    if (current_.headers.size() >= limits_.headerCount)
        return fail(431, "too many header lines");
    current_.headers.push_back(Header{std::string(name), std::string(value)});
    return true;
}

bool RequestParser::finishHead() {
    const std::size_t hosts = current_.headerValues("Host").size();
    // RFC 9112 §3.2: a 1.1 request without Host, or with more than one, is answered 400.
    if (hosts > 1)
        return fail(400, "more than one Host header");
    if (hosts == 0 && current_.minorVersion == 1)
        return fail(400, "no Host header");
    const std::vector<std::string_view> lengths = current_.headerValues("Content-Length");
    if (current_.header("Transfer-Encoding")) {
        // RFC 9112 §6.1: both framings at once is how requests are smuggled.
        if (!lengths.empty())
            return fail(400, "both Transfer-Encoding and Content-Length");
        return fail(501, "Transfer-Encoding is not taken; send a Content-Length");
    }
    // Cleared for each head, or a request without Content-Length would wait for the previous one's
    // body length.
    bodyLength_ = 0;
    // Repeated lines are refused even when they agree; a list on one line, "5, 5", fails at its
    // comma.
    if (lengths.size() > 1)
        return fail(400, "more than one Content-Length");
    if (lengths.size() == 1) {
        const std::string_view value = lengths.front();
        if (value.empty())
            return fail(400, "the Content-Length is malformed");
        bool tooLarge = false;
        for (char c : value) {
            if (c < '0' || c > '9')
                return fail(400, "the Content-Length is malformed");
            // Adding stops once the limit is passed, so the number stays within ten times the
            // limit plus nine however many digits come. With a limit of 65536, "9999999" stops
            // growing at 99999.
            if (bodyLength_ > limits_.body)
                tooLarge = true; // and the digits are still checked
            else
                bodyLength_ = bodyLength_ * 10 + static_cast<std::size_t>(c - '0');
        }
        // The second test catches a value that passes the limit with its last digit, such as
        // "65537", when no further round was there to set tooLarge.
        if (tooLarge || bodyLength_ > limits_.body)
            return fail(413, "the body is too large");
    }
    // RFC 9112 §9.3: 1.1 keeps the connection unless told to close; a 1.0 client's
    // "keep-alive" is not honoured, so 1.0 always closes.
    current_.keepAlive =
        current_.minorVersion == 1 && !ListHas(current_.headerValues("Connection"), "close");
    continueDue_ = bodyLength_ > 0 && current_.minorVersion == 1 &&
                   ListHas(current_.headerValues("Expect"), "100-continue");
    stage_ = Stage::Body;
    return true;
}

} // namespace service::http
