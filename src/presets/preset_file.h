#pragma once

#include "model/block_map.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The preset files on the PC. A file keeps every group as the text of the reply frame that
// carried it: 652 bytes as 1304 hexadecimal digits, the 640 bytes of the group at
// characters 21 to 1300. A one-group file ("*.datdsp") holds one record, an all-groups
// file ("*.datgrp") twenty, group 1 first; each record is written as two lines ending in
// CR LF, and the readers join the lines of a record again.
namespace presets {

inline constexpr std::size_t kRecordChars = 1304;
inline constexpr std::size_t kRecordPayloadFrom = 20; // 0-based: characters 21 .. 1300
inline constexpr int kAllGroupsRecords = 20;
inline constexpr int kAllGroupsLines = 2 * kAllGroupsRecords;
// Anything larger is no preset file; it is refused before it is read.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;

enum class ReadStatus {
    Empty,   // nothing in it (or the dialog was cancelled): nothing happens, no message
    Damaged, // "File damaged."
    Good,
};

struct OneGroupFile {
    ReadStatus status = ReadStatus::Empty;
    std::string record; // 1304 hexadecimal digits when good
};

struct AllGroupsFile {
    ReadStatus status = ReadStatus::Empty;
    std::vector<std::string> records; // twenty when good, group 1 first
};

// Exactly 1304 characters, all hexadecimal digits of either case.
bool IsRecord(std::string_view text);

// The readers take the file's bytes. A one-group file may spread its record over any
// number of lines; an all-groups file has exactly 40 lines, lines 2k-1 and 2k forming
// record k.
OneGroupFile ReadOneGroupFile(std::string_view bytes);
AllGroupsFile ReadAllGroupsFile(std::string_view bytes);

// The group a record carries (call with a record that IsRecord accepts).
std::array<std::uint8_t, model::kImageSize> RecordGroup(std::string_view record);

// The record of a received reply frame: its first 652 bytes in upper-case hexadecimal.
// Empty when the frame is shorter.
std::string RecordOfFrame(std::span<const std::uint8_t> frame);

// The lines a file holds for its records: each record split in the middle.
std::vector<std::string_view> RecordLines(std::span<const std::string> records);

std::string WriteOneGroupFile(std::string_view record);
std::string WriteAllGroupsFile(std::span<const std::string> records);

} // namespace presets
