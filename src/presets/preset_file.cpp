#include "presets/preset_file.h"

#include "model/text_lines.h"
#include "protocol/hex.h"

#include <algorithm>

namespace presets {

namespace {

// Value of every byte as a hexadecimal digit, -1 where it is none.
constexpr std::array<std::int8_t, 256> kHexValue = [] {
    std::array<std::int8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(v);
    }
    return t;
}();

int HexDigit(char c) {
    // The cast keeps the index within 0-255; a signed char above 127 would index before the table.
    return kHexValue[static_cast<unsigned char>(c)];
}

} // namespace

bool IsRecord(std::string_view text) {
    if (text.size() != kRecordChars)
        return false;
    // Valid digits set only the low four bits, so a single -1 anywhere turns the result negative
    // and nothing later can undo it.
    int any = 0;
    for (char c : text)
        any |= HexDigit(c);
    return any >= 0; // -1 has every bit set
}

OneGroupFile ReadOneGroupFile(std::string_view bytes) {
    if (bytes.size() > kMaxFileBytes)
        return {ReadStatus::Damaged, {}};
    std::string joined;
    for (const std::string_view line : model::TextLines(bytes))
        joined.append(line);
    if (joined.empty())
        return {ReadStatus::Empty, {}};
    if (!IsRecord(joined))
        return {ReadStatus::Damaged, {}};
    return {ReadStatus::Good, std::move(joined)};
}

AllGroupsFile ReadAllGroupsFile(std::string_view bytes) {
    if (bytes.size() > kMaxFileBytes)
        return {ReadStatus::Damaged, {}};
    const std::vector<std::string_view> lines = model::TextLines(bytes);
    if (lines.empty())
        return {ReadStatus::Empty, {}};
    if (lines.size() != static_cast<std::size_t>(kAllGroupsLines))
        return {ReadStatus::Damaged, {}};
    AllGroupsFile file{ReadStatus::Good, {}};
    for (std::size_t k = 0; k < static_cast<std::size_t>(kAllGroupsRecords); ++k) {
        std::string record(lines[2 * k]);
        record.append(lines[2 * k + 1]);
        if (!IsRecord(record))
            return {ReadStatus::Damaged, {}};
        file.records.push_back(std::move(record));
    }
    return file;
}

std::array<std::uint8_t, model::kImageSize> RecordGroup(std::string_view record) {
    std::array<std::uint8_t, model::kImageSize> group{};
    // Too short a record gives an all-zero group instead of a read past its end. The characters
    // after the payload are not needed.
    if (record.size() < kRecordPayloadFrom + 2 * group.size())
        return group;
    const char* digits = record.data() + kRecordPayloadFrom;
    for (std::size_t i = 0; i < group.size(); ++i) {
        const int hi = HexDigit(digits[2 * i]);
        const int lo = HexDigit(digits[2 * i + 1]);
        // "3F" gives 3 * 16 + 15 = 63; a pair with a character that is no digit gives 0.
        group[i] = static_cast<std::uint8_t>(hi < 0 || lo < 0 ? 0 : hi * 16 + lo);
    }
    return group;
}

std::string RecordOfFrame(std::span<const std::uint8_t> frame) {
    if (frame.size() < kRecordChars / 2)
        return {};
    return protocol::ToHex(frame.first(kRecordChars / 2));
}

// The lines are views into the records, so the strings must outlive the result and stay unchanged
// while it is used.
std::vector<std::string_view> RecordLines(std::span<const std::string> records) {
    std::vector<std::string_view> lines;
    lines.reserve(2 * records.size());
    for (const std::string& r : records) {
        const std::string_view record(r);
        const std::size_t half = record.size() / 2;
        lines.push_back(record.substr(0, half));
        lines.push_back(record.substr(half));
    }
    return lines;
}

std::string WriteOneGroupFile(std::string_view record) {
    // A real string is needed for the span to point at; the returned text is a copy, so this one
    // may end with the call.
    const std::string one(record);
    return WriteAllGroupsFile(std::span<const std::string>(&one, 1));
}

std::string WriteAllGroupsFile(std::span<const std::string> records) {
    std::string out;
    // The 4 makes room for the two CR LF of each record.
    out.reserve(records.size() * (kRecordChars + 4));
    for (std::string_view line : RecordLines(records)) {
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

} // namespace presets
