#pragma once

#include <string>
#include <string_view>

// The two ways a scale value is written into a field. Both ignore the process locale:
// the device's values always show a decimal point.
namespace model {

// Shortest decimal with at most 15 significant digits and no trailing zeros:
// 1000 -> "1000", 0 -> "0", -23.8 -> "-23.8", 4.072 -> "4.072".
std::string GeneralText(double value);

// One decimal, as the pattern "0.0": 1000 -> "1000.0", 0 -> "0.0".
std::string FixedText(double value);
// So many decimals: (0.654, 2) -> "0.65", (6.5, 2) -> "6.50"; a value that rounds to zero
// is written without a sign.
std::string FixedText(double value, int decimals);

// How typed names are compared: blanks and tabs around them dropped, ASCII letters in any
// case alike ("hs12" is "HS12", " on" is "on").
std::string_view TrimBlanks(std::string_view text);
std::string AsciiLower(std::string_view text);
bool SameName(std::string_view a, std::string_view b);

} // namespace model
