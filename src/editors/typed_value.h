#pragma once

#include "model/param_map.h"

#include <optional>
#include <string>
#include <string_view>

// How the equaliser and crossover fields take what is typed, stepped and shown: the window's
// policy over the meanings of model/field_values.h (a typed number is held to the scale and
// put on its nearest step, never an error). No Qt: the window's handlers read and write the
// widgets around these. The coding is a field's: Freq, Gain or Q.
namespace editors {

// The characters a field lets through as typed: digits, the point, Backspace (8) and
// Enter (13); the gain also takes the minus sign.
bool AcceptsChar(model::Coding coding, char32_t c);

// The highest index of the field's scale, the wheel's and the arrows' upper bound.
int TopIndex(model::Coding coding);

// The scale value of an index in the shortest general form: "1000", "-0.2". A stored byte
// may hold anything, a two-byte index up to 65535: an index beyond the scale shows its last
// entry, and a table is never read outside its entries.
std::string IndexText(model::Coding coding, int index);

struct Validated {
    int index;        // the current index when the text is not a number
    std::string text; // what the field shows afterwards: always a scale value
};

// A typed text checked against the field's scale: clamped to the bounds, then the nearest
// entry (ties to the lower index).
Validated ValidateTyped(model::Coding coding, std::string_view text, int currentIndex);

// One arrow step from a stored index, or nothing at a bound. An index above the top goes
// to the top in either direction.
std::optional<int> StepIndex(model::Coding coding, int index, bool up);

} // namespace editors
