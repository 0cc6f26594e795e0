// Lists of device ids as written on a command line: "1-9,12".
#include "model/id_list.h"

#include <gtest/gtest.h>

namespace {

// Both ends are included, so Range(1, 6) gives 1, 2, 3, 4, 5, 6; a `from` above `to` gives an
// empty list.
std::vector<int> Range(int from, int to) {
    std::vector<int> ids;
    for (int id = from; id <= to; ++id)
        ids.push_back(id);
    return ids;
}

// `ids` is the sorted set, whatever the order of the text: "12,1-3" gives 1, 2, 3, 12, and the
// overlapping "1-4,3-6" gives 1 to 6 with 3 and 4 once. Blanks around numbers, dashes and commas
// do not count, nor do leading zeros.
TEST(IdList, ReadsIdsAndRangesSortedEachOnce) {
    const std::pair<const char*, std::vector<int>> rows[] = {
        {"1", {1}},
        {"250", {250}},
        {"1-9,12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 12}},
        {"12,1-3", {1, 2, 3, 12}},
        {"5-5", {5}},
        {"3,1,3,2", {1, 2, 3}},
        {"1-4,3-6", Range(1, 6)},
        {" 1 - 3 , 7 ", {1, 2, 3, 7}},
        {"007", {7}},
        {"1-250", Range(1, 250)},
    };
    for (const auto& [text, ids] : rows) {
        const model::IdListParse r = model::ParseIdList(text);
        EXPECT_TRUE(r.ok()) << text << ": " << r.error;
        EXPECT_EQ(r.ids, ids) << text;
    }
}

// The order the text gives, and the first id it gives twice, for a bus that must not have two.
TEST(IdList, KeepsTheOrderGivenAndNamesTheFirstIdGivenTwice) {
    // `given` drops later repeats but does not sort: "3,1,3,2" gives 3, 1, 2. "1-4,3-6" repeats
    // both 3 and 4, and `repeated` holds 3 because it comes first.
    struct Row {
        const char* text;
        std::vector<int> given;
        std::optional<int> repeated;
    };
    const Row rows[] = {
        {"12,1-3", {12, 1, 2, 3}, std::nullopt},
        {"249-250,1", {249, 250, 1}, std::nullopt},
        {"3,1,3,2", {3, 1, 2}, 3},
        {"1-4,3-6", Range(1, 6), 3},
        {"1-9,5", Range(1, 9), 5},
    };
    for (const Row& r : rows) {
        const model::IdListParse p = model::ParseIdList(r.text);
        // A refused row ends the test here, before the fields of a failed parse are compared.
        ASSERT_TRUE(p.ok()) << r.text;
        EXPECT_EQ(p.given, r.given) << r.text;
        EXPECT_EQ(p.repeated, r.repeated) << r.text;
    }
}

// Parts are counted from 1 and a trailing comma opens one more, so "1,3," fails at part 3. A
// wholly blank text gets its own message. A range names the end that is out of bounds: 0 in "0-5",
// 300 in "200-300". The twenty nines exceed 64 bits, yet the message must show them in full.
TEST(IdList, RefusesNamingThePart) {
    const std::pair<const char*, const char*> rows[] = {
        {"", "the id list is empty"},
        {"  ", "the id list is empty"},
        {"1,,3", "part 2 of the id list is empty"},
        {"1, ,3", "part 2 of the id list is empty"},
        {"1,3,", "part 3 of the id list is empty"},
        {",1", "part 1 of the id list is empty"},
        {"9-1", "\"9-1\" runs backwards: write \"1-9\""},
        {"0", "\"0\": 0 is not a device id from 1 to 250"},
        {"1,251", "\"251\": 251 is not a device id from 1 to 250"},
        {"0-5", "\"0-5\": 0 is not a device id from 1 to 250"},
        {"200-300", "\"200-300\": 300 is not a device id from 1 to 250"},
        {"99999999999999999999", "\"99999999999999999999\": 99999999999999999999 is not a "
                                 "device id from 1 to 250"},
        {"1,x", "\"x\" is neither an id nor a range of ids such as 1-9"},
        {"1a", "\"1a\" is neither an id nor a range of ids such as 1-9"},
        {"-5", "\"-5\" is neither an id nor a range of ids such as 1-9"},
        {"3-", "\"3-\" is neither an id nor a range of ids such as 1-9"},
        {"1-2-3", "\"1-2-3\" is neither an id nor a range of ids such as 1-9"},
        {"+4", "\"+4\" is neither an id nor a range of ids such as 1-9"},
        {"1;2", "\"1;2\" is neither an id nor a range of ids such as 1-9"},
    };
    for (auto [text, error] : rows) {
        const model::IdListParse r = model::ParseIdList(text);
        EXPECT_EQ(r.error, error) << text;
        // In "1,251" the 1 is valid by itself, but must not be left in `ids` once 251 is refused.
        EXPECT_TRUE(r.ids.empty()) << text << ": nothing half-read";
    }
}

// A run becomes a range from three ids on: 1, 2 stays "1,2" while 1, 2, 3 becomes "1-3". The input
// may be unsorted and hold an id twice.
TEST(IdList, PrintsTheShortestFormThatReadsBack) {
    const std::pair<std::vector<int>, const char*> rows[] = {
        {{}, ""},
        {{4}, "4"},
        {{1, 2}, "1,2"},
        {{1, 2, 3}, "1-3"},
        {{1, 2, 3, 5, 6}, "1-3,5,6"},
        {{12, 9, 1, 2, 3, 4, 5, 6, 7, 8, 3}, "1-9,12"},
        {{1, 3, 5}, "1,3,5"},
        {Range(1, 250), "1-250"},
    };
    for (const auto& [ids, text] : rows) {
        EXPECT_EQ(model::IdListText(ids), text);
        // An empty list prints as "", which the parser refuses, so it cannot be read back.
        if (!ids.empty()) {
            std::vector<int> sorted = ids;
            std::sort(sorted.begin(), sorted.end());
            // std::unique drops only neighbours that are equal, hence the sort first; the row with
            // 3 twice shrinks from eleven ids to ten.
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            EXPECT_EQ(model::ParseIdList(text).ids, sorted) << text;
        }
    }
}

} // namespace
