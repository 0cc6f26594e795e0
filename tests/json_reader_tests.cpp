/*
 * Feeds texts to the JSON reader and checks which it refuses, with what message, and what values
 * it makes of the rest. Read returns a result: ok() tells whether `value` holds the parsed tree,
 * otherwise `error` has the reason and `at` the offset where reading stopped. Limits bounds first
 * the bytes, then the nesting. In the literals a doubled backslash is an escape for the reader to
 * decode, while a single one puts the raw byte into the text.
 */
#include "service/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using service::json::Limits;
using service::json::Read;
using service::json::Value;

// The text is a std::string so that it can hold a zero byte. The last row passes its length, 5,
// because a plain literal would end at the zero and test an unclosed string instead.
struct Refusal {
    std::string text;
    std::string error; // a part of the message
};

// Some rows fit the JSON grammar and are refused all the same: 1e999 has no finite double, a lone
// surrogate has no UTF-8 form, and a name given twice would leave find() two members to choose
// from.
TEST(JsonReader, RefusesWhatRfc8259DoesNotAllow) {
    const Refusal cases[] = {
        {"", "unexpected end"},
        {"   ", "unexpected end"},
        {"{} x", "data after the value"},
        {"1 2", "data after the value"},
        {"{}{}", "data after the value"},
        {"01", "leading zero"},
        {"-01", "leading zero"},
        {"[00]", "leading zero"},
        {"1.", "after its point"},
        {".5", "not a JSON value"},
        {"+1", "not a JSON value"},
        {"1e", "exponent"},
        {"-", "without digits"},
        {"1e999", "beyond the range"},
        {"NaN", "not a JSON value"},
        {"Infinity", "not a JSON value"},
        {"[1,]", "not a JSON value"},
        {"{\"a\":1,}", "member name"},
        {"{'a':1}", "member name"},
        {"{\"a\" 1}", "expected ':'"},
        {"[1 2]", "expected ']'"},
        {"{\"a\":1,\"a\":2}", "given twice"},
        {"tru", "not a JSON value"},
        {"\"abc", "closing quote"},
        {"\"a\tb\"", "control character"},
        {"\"a\nb\"", "control character"},
        {"\"\\x\"", "invalid escape"},
        {"\"\\'\"", "invalid escape"},
        {"\"\\u12\"", "\\u escape"},
        {"\"\\u12G4\"", "invalid \\u escape"},
        {"\"\\uD800\"", "lone high surrogate"},
        {"\"\\uD800\\u0041\"", "lone high surrogate"},
        {"\"\\uDC00\"", "lone low surrogate"},
        {"\"\xC3\"", "not UTF-8"},
        {"\"\xC0\xAF\"", "not UTF-8"},          // overlong '/'
        {"\"\xED\xA0\x80\"", "not UTF-8"},      // an encoded surrogate
        {"\"\xF4\x90\x80\x80\"", "not UTF-8"},  // above U+10FFFF
        {"\xEF\xBB\xBF{}", "not a JSON value"}, // a byte order mark
        {std::string("\"a\0b\"", 5), "control character"},
    };
    for (const Refusal& c : cases) {
        const auto r = Read(c.text);
        EXPECT_FALSE(r.ok()) << c.text;
        // Only a part of the message is compared, so the words around it may change.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " -> " << r.error;
    }
}

TEST(JsonReader, BoundsDepthAndSize) {
    // The default limit is inclusive: 32 open arrays pass, the 33rd is refused.
    const std::string deep32 = std::string(32, '[') + std::string(32, ']');
    EXPECT_TRUE(Read(deep32).ok());
    const std::string deep33 = std::string(33, '[') + std::string(33, ']');
    const auto r = Read(deep33);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error, "nested deeper than 32");
    // Offsets count from 0, so the 33rd bracket is at 32.
    EXPECT_EQ(r.at, 32u);
    // Objects count as arrays do, and a deep text is refused before it is read to its end.
    std::string objects;
    // Each piece is 5 bytes, 500,000 in all. That is below the 1,048,576 allowed, so the size
    // limit cannot be what refuses the text.
    for (int i = 0; i < 100000; ++i)
        objects.append("{\"a\":");
    EXPECT_EQ(Read(objects, Limits{1 << 20, 32}).error, "nested deeper than 32");

    // 100 letters and two quotes make 102 bytes: a limit of 102 lets them pass, 101 does not. The
    // quotes count too.
    const std::string big = "\"" + std::string(100, 'x') + "\"";
    EXPECT_TRUE(Read(big, Limits{102, 4}).ok());
    EXPECT_EQ(Read(big, Limits{101, 4}).error, "over 101 bytes");
}

TEST(JsonReader, ReadsValues) {
    const auto r = Read(" {\"a\": [1, -0.5, 2e3, 0, -0, 1E-2], \"b\": {\"c\": null},"
                        " \"t\": true, \"f\": false, \"s\": \"x\\\"\\\\\\/\\b\\f\\n\\r\\t\","
                        " \"u\": \"\\u00e9\\uD83D\\uDE00\xE2\x82\xAC\"} \r\n");
    // The checks below use the value and follow pointers from find(), so a failed read has to end
    // the test here.
    ASSERT_TRUE(r.ok()) << r.error;
    const Value& v = r.value;
    ASSERT_TRUE(v.isObject());
    ASSERT_EQ(v.object().size(), 6u);
    EXPECT_EQ(v.object()[0].name, "a"); // members keep their order
    const auto& a = v.find("a")->array();
    ASSERT_EQ(a.size(), 6u);
    // Comparing doubles exactly works here, as the reader and the compiler should both arrive at
    // the nearest double, even for 0.01.
    EXPECT_EQ(a[0].number(), 1.0);
    EXPECT_EQ(a[1].number(), -0.5);
    EXPECT_EQ(a[2].number(), 2000.0);
    EXPECT_EQ(a[3].number(), 0.0);
    EXPECT_EQ(a[5].number(), 0.01);
    EXPECT_TRUE(v.find("b")->find("c")->isNull());
    EXPECT_TRUE(v.find("t")->boolean());
    EXPECT_FALSE(v.find("f")->boolean());
    EXPECT_EQ(v.find("s")->string(), "x\"\\/\b\f\n\r\t");
    EXPECT_EQ(v.find("u")->string(), "\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC");
    EXPECT_EQ(v.find("zz"), nullptr);
    EXPECT_EQ(v.find("a")->find("x"), nullptr); // not an object

    for (const char* scalar : {"0", "-1.25", "true", "null", "\"\"", "[]", "{}"})
        EXPECT_TRUE(Read(scalar).ok()) << scalar;
    // An escaped zero is allowed where a raw one is not, and it must not cut the string short: the
    // result has length 1.
    EXPECT_EQ(Read("\"\\u0000\"").value.string(), std::string(1, '\0'));
    // Below a double's smallest it is 0, as strtod has it; only beyond its largest is refused.
    EXPECT_EQ(Read("1e-400").value.number(), 0.0);
    // The finite double furthest below zero, to show that the range check does not refuse the
    // limit itself.
    EXPECT_EQ(Read("-1.7976931348623157e308").value.number(), -1.7976931348623157e308);
}

} // namespace
