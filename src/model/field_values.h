#pragma once

#include "model/param_map.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// What the code of a field means: the value it stands for, its text, its unit, the range a
// typed number is held to, and how a typed text becomes a code. The window, the command line
// and every other client take a field's meaning from here; each keeps only its own wording.
namespace model {

// The unit a number of the coding is typed and shown in: "Hz", "dB", "ms"; empty for the Q
// and for the codings of names.
std::string_view UnitOf(Coding c);

// The steps of a coding of numbers: the first and last step's values and the last step's
// code. A strip gain's range is the channel's own.
struct NumberScale {
    double low;
    double high;
    int top;
};
// Nothing for a coding of names (the types, the bridge mode, the switches, the polarity).
std::optional<NumberScale> ScaleOf(Coding c, int channel = Main);

// The items of a coding of names, in code order: the types, the bridge modes. Empty for any
// other coding.
std::span<const std::string_view> ItemsOf(Coding c);

// A switch is on for every code but 0: the window shows a stored 2 as on, and so does
// everyone else. (The toggle buttons test for exactly 1 when they flip a switch.)
constexpr bool SwitchOn(int code) {
    return code != 0;
}
// The polarity is inverted for every code but 0.
constexpr bool Inverted(int code) {
    return code != 0;
}

// What a stored code stands for. A table index beyond its table means the table's last
// entry and a strip position beyond its range the range's end, as the fields, the track bars
// and the curves hold them; a code beyond a list of names or times means nothing.
struct CodeMeaning {
    std::string text;                              // "1000", "-0.2", "HS12", "on", "-"; "?"
    std::variant<double, std::string, bool> value; // 1000.0, "HS12", true, "-"
    bool known = true;                             // false: a code beyond its list
};
CodeMeaning MeaningOf(const ChannelField& f, int code);
// The number alone, by the same rules; nothing for a coding of names or a code beyond its
// list.
std::optional<double> NumberOf(Coding c, int channel, int code);

// The meaning's text with its unit: "1000 Hz", "-6 dB", "1.2 ms", "HS12".
std::string TextWithUnit(const ChannelField& f, int code);

// A decimal number as the C locale writes it: an optional sign, digits and at most one
// point, at least one digit. Surrounding blanks are ignored. Nothing else is a number: no
// exponent, no comma, no "inf" or "nan", no hexadecimal.
std::optional<double> ParseTypedNumber(std::string_view text);

// The window's policy for a number: held to the scale's range, then the nearest step (ties
// to the lower code). Never an error. The coding must be one of numbers.
int NearestCode(Coding c, int channel, double value);

// The command line's policy for a typed text: a number, with or without the field's unit
// after it ("1000", "1000Hz", "-6 dB"), held to the range and put on its nearest step; a
// list item's name in any case; "on" or "off"; "+" or "-". Nothing for anything else.
struct TypedValue {
    int code = 0;
    std::string number;           // the number as typed, without its unit; empty for names
    std::optional<double> heldTo; // the range's end a number beyond it was held to
};
std::optional<TypedValue> ParseTyped(const ChannelField& f, std::string_view text);

// What a field of a channel accepts, for messages: "Hz, 19.7 to 21900", "on or off".
std::string AcceptedValues(const ParamField& f, int channel);

} // namespace model
