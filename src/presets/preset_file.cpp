#include "presets/preset_file.h"

#include "protocol/hex.h"

#include <algorithm>

namespace presets {

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A record as two lines, split in the middle.
void AppendRecord(std::string& out, std::string_view record) {
    const std::size_t half = record.size() / 2;
    out.append(record.substr(0, half));
    out.append("\r\n");
    out.append(record.substr(half));
    out.append("\r\n");
}

} // namespace

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(i));
            break;
        }
        lines.emplace_back(text.substr(i, end - i));
        i = end + 1;
        if (text[end] == '\r' && i < text.size() && text[i] == '\n')
            ++i;
    }
    return lines;
}

bool IsRecord(std::string_view text) {
    return text.size() == kRecordChars && std::all_of(text.begin(), text.end(), IsHexDigit);
}

OneGroupFile ReadOneGroupFile(std::string_view bytes) {
    if (bytes.size() > kMaxFileBytes)
        return {ReadStatus::Damaged, {}};
    std::string joined;
    for (const std::string& line : SplitLines(bytes))
        joined += line;
    if (joined.empty())
        return {ReadStatus::Empty, {}};
    if (!IsRecord(joined))
        return {ReadStatus::Damaged, {}};
    return {ReadStatus::Good, std::move(joined)};
}

AllGroupsFile ReadAllGroupsFile(std::string_view bytes) {
    if (bytes.size() > kMaxFileBytes)
        return {ReadStatus::Damaged, {}};
    const std::vector<std::string> lines = SplitLines(bytes);
    if (lines.empty())
        return {ReadStatus::Empty, {}};
    if (lines.size() != static_cast<std::size_t>(kAllGroupsLines))
        return {ReadStatus::Damaged, {}};
    AllGroupsFile file{ReadStatus::Good, {}};
    for (std::size_t k = 0; k < static_cast<std::size_t>(kAllGroupsRecords); ++k) {
        std::string record = lines[2 * k] + lines[2 * k + 1];
        if (!IsRecord(record))
            return {ReadStatus::Damaged, {}};
        file.records.push_back(std::move(record));
    }
    return file;
}

std::array<std::uint8_t, model::kImageSize> RecordGroup(std::string_view record) {
    std::array<std::uint8_t, model::kImageSize> group{};
    const auto bytes = protocol::FromHex(record.substr(kRecordPayloadFrom, 2 * group.size()));
    if (bytes && bytes->size() == group.size())
        std::copy(bytes->begin(), bytes->end(), group.begin());
    return group;
}

std::string RecordOfFrame(std::span<const std::uint8_t> frame) {
    if (frame.size() < kRecordChars / 2)
        return {};
    return protocol::ToHex(frame.first(kRecordChars / 2));
}

std::string WriteOneGroupFile(std::string_view record) {
    std::string out;
    AppendRecord(out, record);
    return out;
}

std::string WriteAllGroupsFile(std::span<const std::string> records) {
    std::string out;
    out.reserve(records.size() * (kRecordChars + 4));
    for (const std::string& r : records)
        AppendRecord(out, r);
    return out;
}

} // namespace presets
