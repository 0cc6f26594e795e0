/*
 * Turns a Response value into the bytes sent to the client, and builds the JSON error answers and
 * the date that go into one. WriteResponse() works out the framing itself from the status and the
 * body's size, and leaves out fields that would break it. The error helpers nest: ErrorResponse()
 * wraps ErrorBody(), which quotes its message with JsonString(). Nothing here keeps state between
 * calls.
 */
#include "http_response.h"

#include "http_text.h"

#include <array>
#include <cstdio>
#include <utility>

namespace service::http {

namespace {

// After these statuses a client reads the next bytes as a new response, so a body written here
// would be taken for one.
bool CarriesNoBody(int status) {
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

bool IsOwnedHeader(std::string_view name) {
    return text::EqualsNoCase(name, "Content-Type") || text::EqualsNoCase(name, "Content-Length") ||
           text::EqualsNoCase(name, "Connection") || text::EqualsNoCase(name, "Date");
}

bool IsSafeValue(std::string_view value) {
    // The length is given because the literal holds a NUL, at which a plain conversion would stop
    // and leave it out of the search.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Writes what it is given unchecked; callers test names and values that come from outside this
// function's file first.
void AppendHeader(std::string& out, std::string_view name, std::string_view value) {
    out.append(name);
    out.append(": ");
    out.append(value);
    out.append("\r\n");
}

} // namespace

std::string_view ReasonPhrase(int status) {
    static constexpr std::pair<int, std::string_view> kPhrases[] = {
        {100, "Continue"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {304, "Not Modified"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {411, "Length Required"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {417, "Expectation Failed"},
        {422, "Unprocessable Content"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
    };
    for (const auto& [code, phrase] : kPhrases) {
        if (code == status)
            return phrase;
    }
    // Reached for any status missing from the table; the status line is still complete, with the
    // number as given.
    return "Unknown";
}

std::string WriteResponse(const Response& response) {
    const bool noBody = CarriesNoBody(response.status);
    std::string out = "HTTP/1.1 ";
    out.append(std::to_string(response.status));
    out.push_back(' ');
    out.append(ReasonPhrase(response.status));
    out.append("\r\n");
    if (!response.date.empty() && IsSafeValue(response.date))
        AppendHeader(out, "Date", response.date);
    if (!noBody) {
        if (!response.contentType.empty() && IsSafeValue(response.contentType))
            AppendHeader(out, "Content-Type", response.contentType);
        AppendHeader(out, "Content-Length", std::to_string(response.body.size()));
    }
    for (const Header& h : response.headers) {
        // A header that fails is skipped and the rest of the response still goes out. A CR LF
        // inside a value would otherwise start a header line of its own, or end the head early.
        if (text::IsToken(h.name) && !IsOwnedHeader(h.name) && IsSafeValue(h.value))
            AppendHeader(out, h.name, h.value);
    }
    if (response.close)
        AppendHeader(out, "Connection", "close");
    out.append("\r\n");
    if (!noBody)
        out.append(response.body);
    return out;
}

std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    // Room for the text and its two quotes; escapes make the string grow beyond it.
    out.reserve(text.size() + 2);
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            // A whole sequence is copied at once. Zero means that none starts here, and then one
            // byte is replaced, so the search resumes at the very next byte.
            const std::size_t n = text::Utf8Length(text, at);
            if (n == 0) {
                out.append("\xEF\xBF\xBD"); // U+FFFD for the one stray byte
                ++at;
            } else {
                out.append(text.substr(at, n));
                at += n;
            }
            continue;
        }
        // Moved on before the switch, so every case below consumes exactly this one byte.
        ++at;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string ErrorBody(std::string_view message) {
    std::string out = "{\"error\": ";
    out.append(JsonString(message));
    out.push_back('}');
    return out;
}

Response ErrorResponse(int status, std::string_view message, bool close) {
    Response r;
    r.status = status;
    r.body = ErrorBody(message);
    r.close = close;
    return r;
}

// Closes because a parser that has refused its bytes no longer knows where a next request would
// begin.
Response ErrorResponse(const ParseError& error) {
    return ErrorResponse(error.status, error.reason, true);
}

std::string HttpDate(std::time_t time) {
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                         "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm utc{};
    // tm_year counts from 1900, so 94 is 1994. A year outside 0 to 9999 would not fit the four
    // digits; the empty string returned instead makes WriteResponse() leave the Date header out.
    if (gmtime_r(&time, &utc) == nullptr || utc.tm_year + 1900 > 9999 || utc.tm_year < -1900)
        return {};
    char text[32];
    // The names come from the tables above rather than strftime(), so the locale cannot change
    // them. The text is 29 characters and its NUL, within the 32 bytes.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                  utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

} // namespace service::http
