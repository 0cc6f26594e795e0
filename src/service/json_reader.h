#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A small, bounded reader of JSON text (RFC 8259, strictly): the bodies of the control
// service's requests. Numbers are read as doubles, strings with their escapes and checked to
// be UTF-8; the nesting depth and the size of the text are bounded before anything is built.
namespace service::json {

struct Value;
struct Member;
using Array = std::vector<Value>;
// Members in the order the text gives them; a name given twice is refused by the reader.
using Object = std::vector<Member>;

struct Value {
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data;

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(data); }
    bool isBool() const { return std::holds_alternative<bool>(data); }
    bool isNumber() const { return std::holds_alternative<double>(data); }
    bool isString() const { return std::holds_alternative<std::string>(data); }
    bool isArray() const { return std::holds_alternative<Array>(data); }
    bool isObject() const { return std::holds_alternative<Object>(data); }

    // Only for a value of that kind.
    bool boolean() const { return std::get<bool>(data); }
    double number() const { return std::get<double>(data); }
    const std::string& string() const { return std::get<std::string>(data); }
    const Array& array() const { return std::get<Array>(data); }
    const Object& object() const { return std::get<Object>(data); }

    // The member of an object with that name, or nullptr (also for a value that is no object).
    const Value* find(std::string_view name) const;
};

struct Member {
    std::string name;
    Value value;
};

struct Limits {
    std::size_t maxBytes = 64 * 1024;
    int maxDepth = 32; // arrays and objects inside one another
};

struct ReadResult {
    Value value;
    std::string error;  // empty when the text is one JSON value
    std::size_t at = 0; // the byte offset the error was found at

    bool ok() const { return error.empty(); }
};

// Reads one JSON value, with blanks around it and nothing else. Refused, with what is wrong
// and where: a text over the size limit, nesting deeper than the limit, anything RFC 8259 does
// not allow (leading zeros, a trailing comma, single quotes, a control character or an
// invalid escape in a string, a lone surrogate, bytes that are not UTF-8, data after the
// value), a number beyond a double's range, and an object naming a member twice.
ReadResult Read(std::string_view text, const Limits& limits = {});

// The kind of a value in words, for messages: "null", "a boolean", "a number", "a string",
// "an array", "an object".
std::string_view KindText(const Value& v);

} // namespace service::json
