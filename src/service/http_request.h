#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The request side of the control service's HTTP/1.1 front (RFC 9112 framing, RFC 9110
// semantics), in plain C++ so that it can be fuzzed and tested without a socket. The front
// hands it the bytes of each read as they come; the parser yields whole requests, one at a
// time and in order, or the status to answer before closing the connection.
//
// What it takes, and why it refuses the rest:
// - only the origin form of a target ("/v1/units?x=1"); the service is no proxy, and a
//   target of its own authority would let a client step around the Host check;
// - bodies framed by Content-Length only. Transfer-Encoding of any kind, chunked included, is
//   answered 501: the routes take small JSON documents that every client we serve (curl, Qt,
//   Companion, Home Assistant) sends with a length, and a body whose size is known from the
//   head is refused (413) before one byte of it is held;
// - lines ended by CRLF; a bare CR or a bare LF, an obs-fold, a control character or a space
//   before a header's colon is a framing error (400), never something to repair, so that no
//   two readers of the same bytes can disagree about where a request ends.
namespace service::http {

struct Limits {
    std::size_t requestLine = 8 * 1024;    // the request line with its CRLF
    std::size_t headerSection = 16 * 1024; // the header lines and the empty line that ends them
    std::size_t headerCount = 64;
    std::size_t body = 64 * 1024;
};

struct Header {
    std::string name;  // as sent; compare without case
    std::string value; // without the whitespace around it
    bool operator==(const Header&) const = default;
};

struct Request {
    std::string method;   // case-sensitive, as sent ("GET")
    std::string target;   // as sent ("/v1/units/3?x=1")
    std::string path;     // percent-decoded, valid UTF-8, no dot segments ("/v1/units/3")
    std::string query;    // after '?', still encoded ("x=1"); empty when none
    int minorVersion = 1; // HTTP/1.0 or HTTP/1.1
    std::vector<Header> headers;
    std::string body;
    // Whether the connection carries another request after this one's answer.
    bool keepAlive = true;

    // The first value of a header, its name compared without case.
    std::optional<std::string_view> header(std::string_view name) const;
    // Every value of a header, in order.
    std::vector<std::string_view> headerValues(std::string_view name) const;

    bool operator==(const Request&) const = default;
};

// A request that cannot be taken: the status to answer, after which the connection closes.
struct ParseError {
    int status = 400;
    std::string reason; // for a log and the error body, in plain words
    bool operator==(const ParseError&) const = default;
};

class RequestParser {
public:
    explicit RequestParser(Limits limits = {});

    // Hands over the bytes of one read. Call next() until it yields nothing before reading
    // again: the parser then holds at most one request's limits plus that read.
    void feed(std::string_view bytes);

    // The next whole request, or nothing when more bytes are needed, the request was refused
    // (see error()) or the one before did not keep the connection alive (finished()).
    std::optional<Request> next();

    // Why the bytes were refused; once set, the parser takes nothing more.
    const std::optional<ParseError>& error() const { return error_; }
    // A request was yielded after which the connection closes; the bytes after it are dropped.
    bool finished() const { return finished_; }
    // Part of a request has arrived (for an idle timeout: 408 or a quiet close).
    bool midRequest() const;
    // The head of the request being read asked for "100 Continue" and its body has not come:
    // true once per request, so that the front sends the interim answer once.
    bool takeContinue();
    // Bytes held, for the checks that the limits bound the memory.
    std::size_t buffered() const { return buffer_.size() - consumed_; }
    const Limits& limits() const { return limits_; }

private:
    enum class Stage { RequestLine, Headers, Body };

    bool fail(int status, std::string reason);
    bool takeRequestLine(std::string_view line);
    bool takeHeaderLine(std::string_view line);
    bool finishHead();
    void compact();

    Limits limits_;
    std::string buffer_;
    std::size_t consumed_ = 0;     // bytes of buffer_ already parsed into current_ or dropped
    std::size_t scanned_ = 0;      // where the search for the next LF goes on
    std::size_t sectionBytes_ = 0; // header-section bytes taken so far
    Stage stage_ = Stage::RequestLine;
    Request current_;
    std::size_t bodyLength_ = 0;
    bool continueDue_ = false;
    bool finished_ = false;
    std::optional<ParseError> error_;
};

// Percent-decodes the path of a target and checks it: it must begin with '/', every escape
// must be two hexadecimal digits, and the decoded path must be valid UTF-8 with no NUL or other
// control character, no encoded '/' or '\' (one segment must not become two behind the
// router's back) and no "." or ".." segment. Gives nothing for a path that fails.
std::optional<std::string> DecodePath(std::string_view path);

} // namespace service::http
