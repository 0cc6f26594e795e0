/*
 * Converts between bytes and hexadecimal text through one digit reader and one digit table.
 * Parsing accepts either case and gives up at the first bad character, returning no value instead
 * of a partial result, while formatting writes upper case.
 */
#include "protocol/hex.h"

namespace protocol {

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

constexpr char kDigits[] = "0123456789ABCDEF";

} // namespace

std::optional<int> HexToInt(std::string_view text) {
    // Seven digits reach at most 0xFFFFFFF, which fits a 32-bit int; an eighth could overflow it.
    if (text.empty() || text.size() > 7)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        const int d = digitValue(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + d;
    }
    return value;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::string ToSpacedHex(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (auto b : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    std::size_t i = 0;
    while (i < text.size()) {
        // A blank is skipped only where a pair would start, so "A5 00" gives two bytes, while "A
        // 5" fails because the blank is read as the low digit.
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return std::nullopt;
        const int hi = digitValue(text[i]);
        const int lo = digitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

} // namespace protocol
