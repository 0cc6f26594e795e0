// The hexadecimal helpers over arbitrary input, read both as text (FromHex, HexToInt on the
// whole text and on each blank-separated word) and as bytes (ToHex and ToSpacedHex, which
// FromHex must read back).
#include "fuzz_support.h"

#include "protocol/hex.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace protocol;

// The ranges are spelled out instead of calling std::isxdigit, which is undefined for a negative
// char; here every byte of the input simply falls inside or outside them.
bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

char UpperDigit(char c) {
    return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The words are views into the text and must not outlive it. A run of blanks gives no empty word:
// " 1F  2" gives "1F" and "2". Only the space separates; a tab stays part of its word.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

void CheckHexToInt(std::string_view word) {
    const std::optional<int> value = HexToInt(word);
    const bool digits = std::all_of(word.begin(), word.end(), IsHexDigit);
    // Seven digits are at most FFFFFFF, 268435455, which fits a 32-bit int; eight could overflow
    // it. The empty word needs its own test, because all_of is true of no characters.
    FUZZ_CHECK(value.has_value() == (!word.empty() && word.size() <= 7 && digits));
    if (!value)
        return;
    int expected = -1;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), expected, 16);
    FUZZ_CHECK(ec == std::errc() && end == word.data() + word.size());
    FUZZ_CHECK(*value == expected);
}

// Pairs of digits with blanks between pairs: every word has an even number of digits.
void CheckFromHex(std::string_view text) {
    const auto bytes = FromHex(text);
    const std::vector<std::string_view> words = Words(text);
    const bool pairs = std::all_of(words.begin(), words.end(), [](std::string_view w) {
        return w.size() % 2 == 0 && std::all_of(w.begin(), w.end(), IsHexDigit);
    });
    // Blank or empty text has no words, so pairs is true and FromHex must give a value. "ABC D"
    // must fail although its four digits would make two pairs.
    FUZZ_CHECK(bytes.has_value() == pairs);
    if (!bytes)
        return;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits.push_back(UpperDigit(c));
    FUZZ_CHECK(ToHex(*bytes) == digits);
}

void CheckRoundTrips(std::span<const std::uint8_t> bytes) {
    const std::string plain = ToHex(bytes);
    const std::string spaced = ToSpacedHex(bytes);
    FUZZ_CHECK(plain.size() == 2 * bytes.size());
    // Two digits a byte and a blank between bytes: 3 bytes give 8 characters. Empty input stands
    // apart because 0 - 1 would wrap round in size_t.
    FUZZ_CHECK(spaced.size() == (bytes.empty() ? 0 : 3 * bytes.size() - 1));
    for (std::size_t i = 2; i < spaced.size(); i += 3)
        FUZZ_CHECK(spaced[i] == ' ');
    for (const std::string* text : {&plain, &spaced}) {
        const auto back = FromHex(*text);
        FUZZ_CHECK(back.has_value());
        // With both ends given, std::equal compares the lengths too, so a missing or extra byte
        // fails as well.
        FUZZ_CHECK(std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckFromHex(text);
    CheckHexToInt(text);
    for (std::string_view word : Words(text))
        CheckHexToInt(word);
    CheckRoundTrips({data, size});
    return 0;
}
