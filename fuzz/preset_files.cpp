// The preset file readers over arbitrary file contents: the one-group reader (".datdsp")
// and the all-groups reader (".datgrp") both read every input, and what they accept must
// write back to a file they read the same.
#include "fuzz_support.h"

#include "model/text_lines.h"
#include "presets/preset_file.h"
#include "protocol/hex.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using presets::ReadStatus;

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

std::string Upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
    return out;
}

// A good record is a reply frame in hexadecimal; its group is the frame's payload.
void CheckRecord(const std::string& record) {
    FUZZ_CHECK(presets::IsRecord(record));
    const auto frame = protocol::FromHex(record);
    FUZZ_CHECK(frame.has_value());
    FUZZ_CHECK(frame->size() == presets::kRecordChars / 2);
    const auto group = presets::RecordGroup(record);
    FUZZ_CHECK(
        std::equal(group.begin(), group.end(), frame->begin() + presets::kRecordPayloadFrom / 2));
    // Written again from the frame, the record is the same but for the case of its digits.
    FUZZ_CHECK(presets::RecordOfFrame(*frame) == Upper(record));
}

void CheckTextLines(std::string_view text) {
    const std::vector<std::string_view> lines = model::TextLines(text);
    std::size_t chars = 0;
    for (const std::string_view line : lines) {
        FUZZ_CHECK(std::none_of(line.begin(), line.end(), IsLineBreak));
        chars += line.size();
    }
    const auto breaks =
        static_cast<std::size_t>(std::count_if(text.begin(), text.end(), IsLineBreak));
    FUZZ_CHECK(chars + breaks == text.size());
    // Every break ends a line (CR LF counts once); the last line may go without one.
    FUZZ_CHECK(lines.size() <= breaks + 1);
    FUZZ_CHECK(lines.empty() == text.empty());
}

void CheckOneGroup(std::string_view bytes) {
    const presets::OneGroupFile file = presets::ReadOneGroupFile(bytes);
    if (bytes.size() > presets::kMaxFileBytes) {
        FUZZ_CHECK(file.status == ReadStatus::Damaged);
        return;
    }
    const bool onlyBreaks = std::all_of(bytes.begin(), bytes.end(), IsLineBreak);
    FUZZ_CHECK((file.status == ReadStatus::Empty) == onlyBreaks);
    if (file.status != ReadStatus::Good) {
        FUZZ_CHECK(file.record.empty());
        return;
    }
    CheckRecord(file.record);
    std::string digits(bytes);
    digits.erase(std::remove_if(digits.begin(), digits.end(), IsLineBreak), digits.end());
    FUZZ_CHECK(digits == file.record);

    const presets::OneGroupFile again =
        presets::ReadOneGroupFile(presets::WriteOneGroupFile(file.record));
    FUZZ_CHECK(again.status == ReadStatus::Good && again.record == file.record);
}

void CheckAllGroups(std::string_view bytes) {
    const presets::AllGroupsFile file = presets::ReadAllGroupsFile(bytes);
    if (bytes.size() > presets::kMaxFileBytes) {
        FUZZ_CHECK(file.status == ReadStatus::Damaged);
        return;
    }
    FUZZ_CHECK((file.status == ReadStatus::Empty) == bytes.empty());
    if (file.status != ReadStatus::Good) {
        FUZZ_CHECK(file.records.empty());
        return;
    }
    FUZZ_CHECK(file.records.size() == std::size_t{presets::kAllGroupsRecords});
    for (const std::string& record : file.records)
        CheckRecord(record);

    const std::string written = presets::WriteAllGroupsFile(file.records);
    FUZZ_CHECK(written.size() <= presets::kMaxFileBytes);
    const presets::AllGroupsFile again = presets::ReadAllGroupsFile(written);
    FUZZ_CHECK(again.status == ReadStatus::Good && again.records == file.records);
    // The lines of the file as written are the records' halves.
    const auto lines = presets::RecordLines(file.records);
    FUZZ_CHECK(lines.size() == std::size_t{presets::kAllGroupsLines});
    FUZZ_CHECK(model::TextLines(written) == lines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The line split's own checks walk every byte once more; on inputs the size of an
    // all-groups file that would halve the rate, and nothing in the split needs more than a
    // few lines to go wrong.
    if (bytes.size() <= 4096)
        CheckTextLines(bytes);
    CheckOneGroup(bytes);
    CheckAllGroups(bytes);
    return 0;
}
