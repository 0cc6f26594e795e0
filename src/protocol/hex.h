#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// Value of a text of hexadecimal digits (either case), as the reply fields and preset files
// write them. Empty text, a non-digit or more than seven digits give no value.
std::optional<int> HexToInt(std::string_view text);

// "A5A5A500" - the form of the preset files.
std::string ToHex(std::span<const std::uint8_t> bytes);
// "A5 A5 A5 00" - traces and test failures.
std::string ToSpacedHex(std::span<const std::uint8_t> bytes);
// Pairs of digits to bytes; blanks between pairs are allowed. No value for an odd count
// or a non-digit.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text);

} // namespace protocol
