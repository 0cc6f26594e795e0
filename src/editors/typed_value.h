#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// What the equaliser and crossover fields accept and how a typed value ends on a scale
// entry. No Qt: the window's handlers read and write the widgets around these.
namespace editors {

// The three value kinds of the panel's edits; the crossover frequencies are frequencies.
enum class FieldKind { Freq, Gain, Q };

struct FieldScale {
    std::span<const double> table;
    double low;  // typed numbers below become this bound ...
    double high; // ... and above this one, before the nearest entry is looked up
    int top;     // highest index, the wheel's and the arrows' upper bound
    bool twoBytes;
};

const FieldScale& ScaleOf(FieldKind kind);

// The characters a field lets through as typed: digits, the point, Backspace (8) and
// Enter (13); the gain also takes the minus sign.
bool AcceptsChar(FieldKind kind, char32_t c);

// A decimal number as the C locale writes it: an optional sign, digits and at most one
// point, at least one digit. Surrounding blanks are ignored. Nothing else is a number: no
// exponent, no comma, no "inf" or "nan", no hexadecimal.
std::optional<double> ParseTypedNumber(std::string_view text);

// A stored index held to the scale. A stored byte may hold anything, a two-byte index up
// to 65535, and a table is never read outside its entries.
int ClampIndex(FieldKind kind, int index);

// The scale value of a (clamped) index in the shortest general form: "1000", "-0.2".
std::string IndexText(FieldKind kind, int index);

struct Validated {
    int index;        // the current index when the text is not a number
    std::string text; // what the field shows afterwards: always a scale value
};

// A typed text checked against the field's scale: clamped to the bounds, then the nearest
// entry (ties to the lower index).
Validated ValidateTyped(FieldKind kind, std::string_view text, int currentIndex);

// One arrow step from a stored index, or nothing at a bound. An index above the top goes
// to the top in either direction.
std::optional<int> StepIndex(FieldKind kind, int index, bool up);

} // namespace editors
