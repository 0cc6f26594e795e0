// The preset files: what the readers accept, what they refuse, and round trips.
#include "model/text_lines.h"
#include "presets/preset_file.h"

#include "protocol/reply_frame.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

using presets::ReadStatus;

namespace {

// The record of a device's reply carrying a group whose bytes start at `seed`.
std::string Record(int seed, std::uint8_t command = 0x29, std::uint8_t index = 1) {
    // Byte i is seed + 7 * i cut to 8 bits: seed 3 gives 3, 10, 17 and so on. As 7 is odd, the
    // values repeat only after 256 bytes, so a shifted byte shows. Groups with neighbouring seeds
    // differ in every byte, so swapped groups show too.
    std::vector<std::uint8_t> group(model::kImageSize);
    for (std::size_t i = 0; i < group.size(); ++i)
        group[i] = static_cast<std::uint8_t>(seed + 7 * i);
    return presets::RecordOfFrame(protocol::BuildReplyFrame(0, index, command, 0, group));
}

// Record k has both seed and index k, so a reader's record at position k - 1 can be checked
// against Record(k).
std::string AllGroups() {
    std::vector<std::string> records;
    for (int k = 1; k <= 20; ++k)
        records.push_back(Record(k, 0x29, static_cast<std::uint8_t>(k)));
    return presets::WriteAllGroupsFile(records);
}

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values, which a plain char may hold, hence the
    // unsigned char.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

TEST(PresetFile, ARecordIsTheReplyFrameInHex) {
    const std::string r = Record(3, 0x28, 0);
    // 1304 digits are 652 bytes: 10 of header, 640 of group and 2 at the end, the last of them AA.
    ASSERT_EQ(r.size(), 1304u);
    // The header closes with 0280, which is 640, the size of the group, high byte first.
    EXPECT_EQ(r.substr(0, 20), "A5A5A500520028000280");
    EXPECT_EQ(r.substr(1302), "AA");
    const auto group = presets::RecordGroup(r);
    EXPECT_EQ(group[0], 3);
    // 3 + 7 * 639 is 4476, which leaves 124 in a byte. This is the last byte of the group, so a
    // group cut short or read from the wrong place fails here.
    EXPECT_EQ(group[639], static_cast<std::uint8_t>(3 + 7 * 639));
    // 651 bytes is one short of a whole frame, and gives an empty record.
    EXPECT_EQ(presets::RecordOfFrame(std::vector<std::uint8_t>(651, 0)), "");
}

// Line breaks may fall anywhere, but without them exactly 1304 hex digits must remain. A file with
// nothing but breaks is Empty, not Damaged.
TEST(PresetFile, OneGroupFiles) {
    const std::string r = Record(9, 0x28, 0);
    std::string badHeader = r;
    // The first 20 digits are the header, so the group stays as it was; the reader has to accept
    // the file without checking them.
    badHeader.replace(0, 20, "00000000000000000000");
    struct Case {
        const char* name;
        std::string bytes;
        ReadStatus status;
    };
    // The blank, the non-hex digit and the zero byte each replace one character, so the length
    // stays 1304 and only the character itself can be the reason for refusal.
    const Case cases[] = {
        {"as written", presets::WriteOneGroupFile(r), ReadStatus::Good},
        {"one line", r, ReadStatus::Good},
        {"one line and a break", r + "\r\n", ReadStatus::Good},
        {"many lines, LF and CR",
         r.substr(0, 100) + "\n" + r.substr(100, 4) + "\r" + r.substr(104) + "\n\n",
         ReadStatus::Good},
        {"lower case", Lower(r), ReadStatus::Good},
        {"any header", badHeader, ReadStatus::Good},
        {"1302 characters", r.substr(0, 1302), ReadStatus::Damaged},
        {"1306 characters", r + "AA", ReadStatus::Damaged},
        {"a blank inside", r.substr(0, 600) + " " + r.substr(601), ReadStatus::Damaged},
        {"a non-hex digit", r.substr(0, 1000) + "G" + r.substr(1001), ReadStatus::Damaged},
        {"a zero byte", r.substr(0, 10) + std::string(1, '\0') + r.substr(11), ReadStatus::Damaged},
        {"empty", "", ReadStatus::Empty},
        {"only line breaks", "\r\n\r\n", ReadStatus::Empty},
        {"over 64 KiB", std::string(64 * 1024 + 1, 'A'), ReadStatus::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const presets::OneGroupFile f = presets::ReadOneGroupFile(c.bytes);
        EXPECT_EQ(f.status, c.status);
        if (c.status == ReadStatus::Good) {
            // Groups are compared, not records, because the rows in lower case and with another
            // header differ from `r` in their text.
            EXPECT_EQ(presets::RecordGroup(f.record), presets::RecordGroup(r));
        }
    }
}

TEST(PresetFile, AllGroupsFiles) {
    const std::string good = AllGroups();
    const std::vector<std::string_view> views = model::TextLines(good);
    // The views point into `good`; the copies can be edited for the damaged cases without touching
    // it.
    const std::vector<std::string> lines(views.begin(), views.end());
    ASSERT_EQ(lines.size(), 40u);
    // Each line gets a break, the last one too; the row without a break at the end cuts it off
    // again.
    const auto join = [](const std::vector<std::string>& ls, const char* eol) {
        std::string out;
        for (const std::string& l : ls)
            out += l + eol;
        return out;
    };
    std::vector<std::string> split = lines;
    // Any split of a record into its two lines reads back.
    split[4] = lines[4] + lines[5].substr(0, 10);
    split[5] = lines[5].substr(10);
    std::vector<std::string> badLast = lines;
    // One wrong character in the last record makes the whole file Damaged, though the nineteen
    // before it are good.
    badLast[39][200] = 'x';
    std::vector<std::string> fortyOne = lines;
    fortyOne.push_back(lines[39]);
    struct Case {
        const char* name;
        std::string bytes;
        ReadStatus status;
    };
    // The count of lines is strict here: an empty line after the last record is Damaged, while a
    // file of one group may end in extra breaks.
    const Case cases[] = {
        {"as written", good, ReadStatus::Good},
        {"LF only, no break at the end", join(lines, "\n").substr(0, join(lines, "\n").size() - 1),
         ReadStatus::Good},
        {"records split elsewhere", join(split, "\r\n"), ReadStatus::Good},
        {"lower case", Lower(good), ReadStatus::Good},
        {"a trailing empty line", good + "\r\n", ReadStatus::Damaged},
        {"39 lines", join({lines.begin(), lines.end() - 1}, "\r\n"), ReadStatus::Damaged},
        {"41 lines", join(fortyOne, "\r\n"), ReadStatus::Damaged},
        {"a non-hex character in record 20", join(badLast, "\r\n"), ReadStatus::Damaged},
        {"one group's file", presets::WriteOneGroupFile(Record(1)), ReadStatus::Damaged},
        {"empty", "", ReadStatus::Empty},
        {"over 64 KiB", good + std::string(64 * 1024, '\n'), ReadStatus::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const presets::AllGroupsFile f = presets::ReadAllGroupsFile(c.bytes);
        EXPECT_EQ(f.status, c.status);
        if (c.status == ReadStatus::Good) {
            // The loop below indexes 20 records, so a shorter list has to stop the test first.
            ASSERT_EQ(f.records.size(), 20u);
            for (int k = 0; k < 20; ++k) {
                // Record(k + 1) has index 1 in its header, unlike the records in the file; that
                // does not matter, since RecordGroup returns the group bytes alone.
                EXPECT_EQ(presets::RecordGroup(f.records[static_cast<std::size_t>(k)]),
                          presets::RecordGroup(Record(k + 1)))
                    << "record " << k + 1;
            }
        }
    }
}

TEST(PresetFile, WrittenFilesAreTwoCrLfLinesARecordAndReadBack) {
    const std::string one = presets::WriteOneGroupFile(Record(5, 0x28, 0));
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 2);
    EXPECT_EQ(one.substr(one.size() - 2), "\r\n");
    // Here the whole record is compared, so the header has to survive writing and reading as well.
    EXPECT_EQ(presets::ReadOneGroupFile(one).record, Record(5, 0x28, 0));

    const std::string all = AllGroups();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 40);
    // As many CRs as LFs, 40 of each: two lines for each of the 20 records.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\r'), 40);
    const presets::AllGroupsFile back = presets::ReadAllGroupsFile(all);
    ASSERT_EQ(back.status, ReadStatus::Good);
    // Writing what was read gives the same file byte for byte, headers and line splits included.
    EXPECT_EQ(presets::WriteAllGroupsFile(back.records), all);
}
