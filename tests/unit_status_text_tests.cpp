// The words and times of a unit's status, and the health events as a CSV file.
#include "model/unit_status_text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using model::HealthEvent;
using model::HealthLogEntry;

// 2027-01-02T23:41:07.123Z
const system_clock::time_point kSeen =
    sys_days{year{2027} / January / 2} + hours{23} + minutes{41} + seconds{7} + milliseconds{123};

// Each part is padded to its full width, so the epoch still ends in ".000Z".
TEST(UnitStatusText, TimesAreIso8601InUtcWithMilliseconds) {
    EXPECT_EQ(model::IsoTime(kSeen), "2027-01-02T23:41:07.123Z");
    EXPECT_EQ(model::IsoTime(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
    // Below a millisecond is cut, never rounded up into the next second.
    EXPECT_EQ(model::IsoTime(sys_days{year{2027} / December / 31} + hours{23} + minutes{59} +
                             seconds{59} + microseconds{999999}),
              "2027-12-31T23:59:59.999Z");
}

// Each line ends with CRLF, the last one too, and an empty name leaves nothing between its commas.
// Without entries the header alone is written.
TEST(UnitStatusText, CsvHasTheHeaderAndALineAnEntryWithCrlf) {
    const std::vector<HealthLogEntry> entries = {
        {kSeen, "/dev/ttyUSB0", 12, "Left main", HealthEvent::Hot},
        {kSeen + seconds{1}, "tcp://gw:4001", 3, "", HealthEvent::Unlimited},
    };
    EXPECT_EQ(model::HealthLogCsv(entries),
              "time,bus,id,name,event\r\n"
              "2027-01-02T23:41:07.123Z,/dev/ttyUSB0,12,Left main,hot\r\n"
              "2027-01-02T23:41:08.123Z,tcp://gw:4001,3,,unlimited\r\n");
    EXPECT_EQ(model::HealthLogCsv({}), "time,bus,id,name,event\r\n");
}

// Two rules apply in turn. A field that starts with =, +, -, @ or a tab gets an apostrophe in
// front, because a spreadsheet could run it as a formula. A field with a comma, a quote or a line
// break is then put in quotes with its inner quotes doubled, so the apostrophe ends up inside
// them. Only the first character counts for the apostrophe: "a=b" stays as it is.
TEST(UnitStatusText, CsvQuotesAndGuardsFieldsAsNeeded) {
    struct Case {
        std::string name;
        const char* field;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a, b", "\"a, b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"=1+2", "'=1+2"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTab", "'\tTab"},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"a=b", "a=b"},
        {"Stage ünits", "Stage ünits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole lines are compared, so a field that spilled into its neighbours would show.
        std::string expected = "time,bus,id,name,event\r\n2027-01-02T23:41:07.123Z,b,1,";
        expected.append(c.field);
        expected.append(",preset\r\n");
        EXPECT_EQ(model::HealthLogCsv({{kSeen, "b", 1, c.name, HealthEvent::Preset}}), expected);
    }
    // The bus is guarded alike.
    EXPECT_EQ(model::HealthLogCsv({{kSeen, "-x,y", 1, "", HealthEvent::Offline}}),
              "time,bus,id,name,event\r\n2027-01-02T23:41:07.123Z,\"'-x,y\",1,,offline\r\n");
}

} // namespace
