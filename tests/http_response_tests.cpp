#include "service/http_response.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using service::http::ErrorBody;
using service::http::ErrorResponse;
using service::http::HttpDate;
using service::http::JsonString;
using service::http::ParseError;
using service::http::ReasonPhrase;
using service::http::Response;
using service::http::WriteResponse;

TEST(HttpResponse, WritesTheExactBytes) {
    Response r;
    r.body = R"({"id": 3})";
    EXPECT_EQ(WriteResponse(r), "HTTP/1.1 200 OK\r\n"
                                "Content-Type: application/json\r\n"
                                "Content-Length: 9\r\n"
                                "\r\n"
                                R"({"id": 3})");

    Response e = ErrorResponse(404, "no unit 12", true);
    e.date = HttpDate(784111777);
    e.headers = {{"WWW-Authenticate", "Bearer"}};
    EXPECT_EQ(WriteResponse(e), "HTTP/1.1 404 Not Found\r\n"
                                "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                                "Content-Type: application/json\r\n"
                                "Content-Length: 23\r\n"
                                "WWW-Authenticate: Bearer\r\n"
                                "Connection: close\r\n"
                                "\r\n"
                                R"({"error": "no unit 12"})");
}

TEST(HttpResponse, WritesNoBodyWhereTheStatusCarriesNone) {
    Response r;
    r.status = 204;
    r.body = "dropped";
    EXPECT_EQ(WriteResponse(r), "HTTP/1.1 204 No Content\r\n\r\n");
    r.status = 100;
    EXPECT_EQ(WriteResponse(r), "HTTP/1.1 100 Continue\r\n\r\n");
    r.status = 202;
    r.contentType.clear();
    r.body.clear();
    EXPECT_EQ(WriteResponse(r), "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n");
}

// The writer's own headers cannot be given twice, and no given header can split the answer.
TEST(HttpResponse, WritesNoHeaderThatCouldSplitOrContradictIt) {
    Response r;
    r.body = "{}";
    r.headers = {{"Content-Length", "99"},
                 {"connection", "keep-alive"},
                 {"Date", "yesterday"},
                 {"X-Split", "a\r\nSet-Cookie: b"},
                 {"Bad Name", "c"},
                 {"X-Nul", std::string("d\0e", 3)},
                 {"Access-Control-Allow-Origin", "https://panel.example"}};
    EXPECT_EQ(WriteResponse(r), "HTTP/1.1 200 OK\r\n"
                                "Content-Type: application/json\r\n"
                                "Content-Length: 2\r\n"
                                "Access-Control-Allow-Origin: https://panel.example\r\n"
                                "\r\n{}");
}

TEST(HttpResponse, NamesEveryStatusTheServiceAnswers) {
    const struct {
        int status;
        std::string_view phrase;
    } cases[] = {{200, "OK"},
                 {202, "Accepted"},
                 {400, "Bad Request"},
                 {401, "Unauthorized"},
                 {403, "Forbidden"},
                 {404, "Not Found"},
                 {408, "Request Timeout"},
                 {409, "Conflict"},
                 {413, "Content Too Large"},
                 {414, "URI Too Long"},
                 {415, "Unsupported Media Type"},
                 {429, "Too Many Requests"},
                 {431, "Request Header Fields Too Large"},
                 {501, "Not Implemented"},
                 {503, "Service Unavailable"},
                 {504, "Gateway Timeout"},
                 {505, "HTTP Version Not Supported"},
                 {299, "Unknown"}};
    for (const auto& c : cases)
        EXPECT_EQ(ReasonPhrase(c.status), c.phrase) << c.status;
}

TEST(HttpResponse, AnswersARefusedRequestAndCloses) {
    const Response r = ErrorResponse(ParseError{431, "the header section is too large"});
    EXPECT_EQ(r.status, 431);
    EXPECT_TRUE(r.close);
    EXPECT_EQ(r.body, R"({"error": "the header section is too large"})");
}

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsUtf8) {
    const struct {
        std::string_view text;
        std::string_view json;
    } cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {R"(say "high.gain")", R"("say \"high.gain\"")"},
        {R"(C:\dir\)", R"("C:\\dir\\")"},
        {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
        {std::string_view("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"/</script>", R"("/</script>")"},
        {"Délai \xE2\x80\x94 \xF0\x9F\x94\x8A", "\"Délai \xE2\x80\x94 \xF0\x9F\x94\x8A\""},
        {"\xFF"
         "a\xC3",
         "\"\xEF\xBF\xBD"
         "a\xEF\xBF\xBD\""},                                          // stray bytes
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // a surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(JsonString(c.text), c.json);
    }
    EXPECT_EQ(ErrorBody("no field \"mid.q\""), R"({"error": "no field \"mid.q\""})");
}

TEST(HttpDate, WritesTheImfFixdate) {
    EXPECT_EQ(HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(HttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(HttpDate(1798761600), "Fri, 01 Jan 2027 00:00:00 GMT");
}

} // namespace
