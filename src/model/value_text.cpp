/*
 * Formats a double in a local buffer with to_chars, then removes the sign from a zero.
 */
#include "model/value_text.h"

#include <array>
#include <charconv>

namespace model {

std::string GeneralText(double value) {
    std::array<char, 64> buf{};
    auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 15);
    std::string text(buf.data(), res.ptr);
    // Only a negative zero gives this text; a tiny negative value keeps its digits.
    if (text == "-0")
        text = "0";
    return text;
}

std::string FixedText(double value) {
    std::array<char, 64> buf{};
    auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 1);
    std::string text(buf.data(), res.ptr);
    // Rounding can produce it too: -0.04 becomes "-0.0".
    if (text == "-0.0")
        text = "0.0";
    return text;
}

} // namespace model
