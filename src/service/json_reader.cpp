/*
 * Turns JSON text into a tree of Value by recursive descent, in a single pass with no separate
 * token stage. Read checks the size and starts a Reader, whose methods share one cursor, at_: each
 * is entered with the cursor on the first byte of its construct and leaves it just past the last.
 * A fault anywhere throws Failure with the message and the cursor, which unwinds the whole
 * recursion, and Read turns it into a ReadResult. Callers therefore see no exception for malformed
 * text and no half-built tree. The strings in the tree are copies, so the result does not depend
 * on the text staying alive.
 */
#include "json_reader.h"

#include "http_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

namespace service::json {

// Searches in text order; the first match is the only one in an object from Read, which refuses
// repeated names. The pointer goes into this value's own vector, so it is good only while the
// value lives and its members are not changed.
const Value* Value::find(std::string_view name) const {
    if (!isObject())
        return nullptr;
    for (const auto& [key, value] : object())
        if (key == name)
            return &value;
    return nullptr;
}

std::string_view KindText(const Value& v) {
    // The case numbers are the positions of the alternatives in Value::data, so reordering that
    // variant means reordering these cases too.
    switch (v.data.index()) {
    case 0:
        return "null";
    case 1:
        return "a boolean";
    case 2:
        return "a number";
    case 3:
        return "a string";
    case 4:
        return "an array";
    default:
        return "an object";
    }
}

namespace {

// Carries a fault from any depth of the recursion to the catch in Read.
struct Failure {
    std::string message;
    std::size_t at;
};

class Reader {
public:
    Reader(std::string_view text, const Limits& limits) : s_(text), limits_(limits) {}

    Value document() {
        // Skipping blanks on both sides lets " 1 " pass, while "1 2" leaves the cursor on the 2
        // and is refused there.
        blanks();
        Value v = value(0);
        blanks();
        if (at_ != s_.size())
            fail("data after the value");
        return v;
    }

private:
    // The reported offset is wherever the cursor stands, so callers that have read past the fault
    // move at_ back first.
    [[noreturn]] void fail(std::string message) const { throw Failure{std::move(message), at_}; }

    bool atEnd() const { return at_ >= s_.size(); }
    // The '\0' given at the end can also be a real byte of the text, so callers pair this with
    // atEnd() to tell the two apart.
    char peek() const { return atEnd() ? '\0' : s_[at_]; }

    void blanks() {
        while (!atEnd() &&
               (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }

    void expect(char c) {
        if (peek() != c || atEnd()) {
            std::string m = "expected '";
            m.push_back(c);
            m.append("'");
            fail(m);
        }
        ++at_;
    }

    void word(std::string_view w) {
        // substr stops at the end of the text, so a cut-off "tru" compares unequal instead of
        // reading past it. What follows the word is not looked at: in "truex" the x is refused
        // later, as data after the value.
        if (s_.substr(at_, w.size()) != w)
            fail("not a JSON value");
        at_ += w.size();
    }

    // The depth is the number of containers already open around this value. The document starts at
    // 0 and each bracket adds one, so with maxDepth 32 the 32nd nested array is read and the 33rd
    // is refused.
    Value value(int depth) {
        if (atEnd())
            fail("unexpected end of the text");
        switch (s_[at_]) {
        case '{':
            return Value{object(depth + 1)};
        case '[':
            return Value{array(depth + 1)};
        case '"':
            return Value{string()};
        case 't':
            word("true");
            return Value{true};
        case 'f':
            word("false");
            return Value{false};
        case 'n':
            word("null");
            return Value{nullptr};
        default:
            if (s_[at_] == '-' || (s_[at_] >= '0' && s_[at_] <= '9'))
                return Value{number()};
            fail("not a JSON value");
        }
    }

    void deeper(int depth) {
        // Runs before the bracket is consumed, so the error points at it, and before any further
        // recursion, which keeps the call stack bounded for a text of nothing but "[".
        if (depth > limits_.maxDepth)
            fail("nested deeper than " + std::to_string(limits_.maxDepth));
    }

    Object object(int depth) {
        deeper(depth);
        ++at_; // '{'
        Object members;
        blanks();
        if (peek() == '}' && !atEnd()) {
            ++at_;
            return members;
        }
        for (;;) {
            blanks();
            // A trailing comma ends up here too: after "," the loop needs another name, so the '}'
            // in {"a":1,} is refused.
            if (peek() != '"' || atEnd())
                fail("expected a member name");
            const std::size_t nameAt = at_;
            std::string name = string();
            for (const auto& m : members) {
                if (m.name == name) {
                    at_ = nameAt;
                    fail("member " + name + " given twice");
                }
            }
            blanks();
            expect(':');
            blanks();
            Value v = value(depth);
            members.push_back(Member{std::move(name), std::move(v)});
            blanks();
            if (peek() == ',' && !atEnd()) {
                ++at_;
                continue;
            }
            expect('}');
            return members;
        }
    }

    Array array(int depth) {
        deeper(depth);
        ++at_; // '['
        Array items;
        blanks();
        if (peek() == ']' && !atEnd()) {
            ++at_;
            return items;
        }
        for (;;) {
            blanks();
            // After a comma a value must follow, so the ']' in [1,] fails inside value() as not a
            // JSON value.
            items.push_back(value(depth));
            blanks();
            if (peek() == ',' && !atEnd()) {
                ++at_;
                continue;
            }
            expect(']');
            return items;
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    double number() {
        const std::size_t from = at_;
        if (peek() == '-')
            ++at_;
        if (atEnd() || !digit(s_[at_]))
            fail("a number without digits");
        // A zero must stand alone before the point or exponent: 0.5 and -0 pass, 01 is refused at
        // the 1.
        if (s_[at_] == '0') {
            ++at_;
            if (!atEnd() && digit(s_[at_]))
                fail("a number with a leading zero");
        } else {
            while (!atEnd() && digit(s_[at_]))
                ++at_;
        }
        if (peek() == '.' && !atEnd()) {
            ++at_;
            if (atEnd() || !digit(s_[at_]))
                fail("a number without digits after its point");
            while (!atEnd() && digit(s_[at_]))
                ++at_;
        }
        if (!atEnd() && (s_[at_] == 'e' || s_[at_] == 'E')) {
            ++at_;
            if (!atEnd() && (s_[at_] == '+' || s_[at_] == '-'))
                ++at_;
            if (atEnd() || !digit(s_[at_]))
                fail("a number without digits in its exponent");
            while (!atEnd() && digit(s_[at_]))
                ++at_;
        }
        // The grammar is checked above; the C locale's reading gives the double.
        std::istringstream in(std::string(s_.substr(from, at_ - from)));
        // The global locale might use another decimal point or digit grouping; the classic one
        // reads "1.5" the same everywhere.
        in.imbue(std::locale::classic());
        double v = 0;
        in >> v;
        // A number such as 1e400 fits the grammar but no double. The cursor is by then past its
        // last digit, so it returns to the first character for the error.
        if (in.fail() || !std::isfinite(v)) {
            at_ = from;
            fail("a number beyond the range of a double");
        }
        return v;
    }

    unsigned hex4() {
        // The subtraction cannot wrap, because the cursor never moves beyond the end of the text.
        if (s_.size() - at_ < 4)
            fail("an incomplete \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[at_ + static_cast<std::size_t>(i)];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                fail("an invalid \\u escape");
        }
        at_ += 4;
        return v;
    }

    // Picks one to four bytes by the size of the code point and does not check for surrogates;
    // string() has refused or combined those before calling.
    static void putUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    std::string string() {
        ++at_; // '"'
        std::string out;
        for (;;) {
            if (atEnd())
                fail("a string without its closing quote");
            const auto c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c < 0x20)
                fail("a control character in a string");
            if (c == '\\') {
                ++at_;
                if (atEnd())
                    fail("a string without its closing quote");
                const char e = s_[at_];
                // Remembers the backslash, since the cursor moves on before an escape is found to
                // be invalid.
                const std::size_t escapeAt = at_ - 1;
                ++at_;
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(e);
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    unsigned cp = hex4();
                    // A low surrogate is valid only as the second half of a pair, which is
                    // consumed below, so one met here stands alone.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        at_ = escapeAt;
                        fail("a lone low surrogate");
                    }
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (s_.substr(at_, 2) != "\\u") {
                            at_ = escapeAt;
                            fail("a lone high surrogate");
                        }
                        at_ += 2;
                        const unsigned lo = hex4();
                        if (lo < 0xDC00 || lo > 0xDFFF) {
                            at_ = escapeAt;
                            fail("a lone high surrogate");
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    putUtf8(out, cp);
                    break;
                }
                default:
                    at_ = escapeAt;
                    fail("an invalid escape in a string");
                }
                continue;
            }
            // Copies a whole sequence at a time, so the loop always resumes at the start of a
            // character; a cut-off sequence gives 0 and is refused.
            const std::size_t n = http::text::Utf8Length(s_, at_);
            if (n == 0)
                fail("bytes that are not UTF-8 in a string");
            out.append(s_.substr(at_, n));
            at_ += n;
        }
    }

    std::string_view s_;
    Limits limits_;
    std::size_t at_ = 0;
};

} // namespace

ReadResult Read(std::string_view text, const Limits& limits) {
    ReadResult r;
    // Refused before a byte is parsed, so the error offset stays 0.
    if (text.size() > limits.maxBytes) {
        r.error = "over " + std::to_string(limits.maxBytes) + " bytes";
        return r;
    }
    try {
        r.value = Reader(text, limits).document();
    } catch (const Failure& f) {
        r.error = f.message;
        r.at = f.at;
        r.value = {};
    }
    return r;
}

} // namespace service::json
