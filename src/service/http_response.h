#pragma once

#include "http_request.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The response side of the HTTP/1.1 front: an answer as a value and the bytes it goes out as.
namespace service::http {

struct Response {
    int status = 200;
    std::string contentType = "application/json"; // none written when empty
    // Further headers (a token challenge, CORS for an allowed origin): none unless given.
    // The writer owns Content-Type, Content-Length, Connection and Date; those given here, and any
    // with a name that is not a token or a value with CR, LF or NUL, are not written.
    std::vector<Header> headers;
    std::string body;
    bool close = false; // "Connection: close", and the front closes after sending
    std::string date;   // the Date header as HttpDate() gives it; none written when empty
};

// RFC 9110's reason phrase of a status, or "Unknown" for one it does not name.
std::string_view ReasonPhrase(int status);

// The bytes of a response: status line, headers, the empty line and the body. Content-Length
// is always written, except for the statuses that carry no body (1xx, 204, 304), whose body
// is then not written either.
std::string WriteResponse(const Response& response);

// A JSON string literal of text, quotes included: '"', '\\' and control characters escaped,
// UTF-8 kept as it is and any byte that is not part of valid UTF-8 replaced by U+FFFD, so
// that the document is always valid JSON.
std::string JsonString(std::string_view text);

// {"error": "message"}
std::string ErrorBody(std::string_view message);

// An error answer: the status, its JSON body, and whether the connection closes after it.
Response ErrorResponse(int status, std::string_view message, bool close);

// The answer to a request the parser refused; the connection always closes after it.
Response ErrorResponse(const ParseError& error);

// RFC 9110 §5.6.7's IMF-fixdate of a time: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::time_t time);

} // namespace service::http
