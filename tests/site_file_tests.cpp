/*
 * Checks the reading, checking, writing and saving of site files. Most tests put JSON text through
 * ReadSiteText and compare either the whole Site or the whole list of problems, each a place in
 * the file and a reason. Others write a Site and read it back, so that writer, reader and
 * CheckSite are held to the same rules. The SiteSave tests work in a temporary folder and look at
 * the disk after each save: a refused or failed save must leave the earlier file readable and
 * nothing beside it.
 */
#include "site/site_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace site {
// Problems print as the user reads them.
void PrintTo(const SiteProblem& problem, std::ostream* out) {
    *out << ProblemText(problem);
}
} // namespace site

namespace {

using site::Bus;
using site::ReadSiteText;
using site::Site;
using site::SiteProblem;
using site::Unit;

// A whole, valid file around the given buses and units arrays.
std::string File(const std::string& buses, const std::string& units) {
    // The arrays go in verbatim, valid or not, so a case can break one part and keep the rest
    // good: File("{}", "[]") gives a file whose only fault is that buses is an object.
    std::string text = R"({"version": 1, "buses": )";
    text.append(buses);
    text.append(R"(, "units": )");
    text.append(units);
    text.append("}");
    return text;
}

const std::string kTwoBuses =
    R"([{"name": "stage", "location": "/dev/ttyUSB0"},
        {"name": "balcony", "location": "rfc2217://[::1]:4001"}])";

TEST(SiteFile, ReadsAGoodFileWhole) {
    // Id 1 stands on both buses because an id need only be unique within its bus, and 250 is the
    // top of the range. The key "colour" is unknown to the reader and must be passed over without
    // a problem. The absent names and notes come out as empty strings.
    const std::string text = File(kTwoBuses, R"([
        {"bus": "stage", "id": 1, "name": "Left main", "notes": "hung at 6 m"},
        {"bus": "balcony", "id": 1, "name": "Delay ring"},
        {"bus": "stage", "id": 250, "colour": "red"}])");
    const auto reading = ReadSiteText(text);
    // The streamed message is evaluated only when the assertion fails, so front() is never called
    // on an empty list.
    ASSERT_TRUE(reading.problems.empty()) << site::ProblemText(reading.problems.front());
    ASSERT_TRUE(reading.site.has_value());
    const Site expected{{Bus{"stage", "/dev/ttyUSB0"}, Bus{"balcony", "rfc2217://[::1]:4001"}},
                        {Unit{"stage", 1, "Left main", "hung at 6 m", {}},
                         Unit{"balcony", 1, "Delay ring", "", {}}, Unit{"stage", 250, "", "", {}}}};
    EXPECT_EQ(*reading.site, expected);
}

TEST(SiteFile, NamesAUnitNameOfFortyCharactersGoodEvenInUtf8) {
    // 40 characters, 80 bytes: the limit counts characters.
    std::string name;
    // Each pass adds one two-byte character, so a reader that counted bytes would see 80 and
    // refuse the name.
    for (int i = 0; i < 40; ++i)
        name.append("\xC3\xA9");
    // The raw string stops inside the name's quotes; the name, its closing quote and the closing
    // brackets are joined on after it.
    const auto reading =
        ReadSiteText(File(kTwoBuses, R"([{"bus": "stage", "id": 7, "name": ")" + name + "\"}]"));
    ASSERT_TRUE(reading.site.has_value());
    EXPECT_EQ(reading.site->units.at(0).name, name);
}

struct BadFile {
    const char* what;
    std::string text;
    // Compared as a whole vector, so an extra, absent or reordered problem fails the case.
    std::vector<SiteProblem> problems;
};

// Each bad file gives no site and exactly these problems, in this order.
TEST(SiteFile, RefusesEachBadFileWithItsPlaceAndReason) {
    // One character above the limit of 40.
    const std::string name41(41, 'x');
    const std::vector<BadFile> cases = {
        {"a syntax error on line 3",
         "{\"version\": 1,\n  \"buses\": [],\n  \"units\": [}\n",
         {{"line 3, column 13", "object is missing after a comma"}}},
        {"a syntax error after a multibyte character",
         "{\"version\": 1, \"buses\": [], \"units\": [], \"x\": \"\xC3\xA9\" \"y\"}",
         {{"line 1, column 51", "unterminated object"}}},
        {"not an object", "[]", {{"", "the file must hold one JSON object"}}},
        {"no version", R"({"buses": [], "units": []})", {{"version", "missing"}}},
        {"a version of text",
         R"({"version": "1", "buses": [], "units": []})",
         {{"version", "must be a number"}}},
        {"an unknown version",
         R"({"version": 2, "buses": 5})",
         {{"version", "unknown version 2; this program reads version 1"}}},
        {"no buses or units", R"({"version": 1})", {{"buses", "missing"}, {"units", "missing"}}},
        {"buses not an array", File("{}", "[]"), {{"buses", "must be an array"}}},
        {"a bus not an object", File("[3]", "[]"), {{"buses[0]", "must be an object"}}},
        {"a bus without a location",
         File(R"([{"name": "stage"}])", "[]"),
         {{"buses[0].location", "missing"}}},
        {"a bus name of a number",
         File(R"([{"name": 4, "location": "/dev/ttyS0"}])", "[]"),
         {{"buses[0].name", "must be a string"}}},
        {"an empty bus name and location",
         File(R"([{"name": "", "location": ""}])", "[]"),
         {{"buses[0].name", "must not be empty"}, {"buses[0].location", "must not be empty"}}},
        {"a duplicate bus name",
         File(
             R"([{"name": "a", "location": "/dev/ttyS0"}, {"name": "a", "location": "/dev/ttyS1"}])",
             "[]"),
         {{"buses[1].name", "the bus name \"a\" is already that of buses[0]"}}},
        {"one gateway written twice",
         File(
             R"([{"name": "a", "location": "tcp://gw:4001"}, {"name": "b", "location": "tcp://gw:4001/"}])",
             "[]"),
         {{"buses[1].location", "the location \"tcp://gw:4001/\" is already that of buses[0]"}}},
        {"a location that does not parse",
         File(R"([{"name": "a", "location": "tcp://gw:99999"}])", "[]"),
         {{"buses[0].location",
           "\"tcp://gw:99999\": the port must be 1 to 65535; a network port is "
           "tcp://HOST:PORT or rfc2217://HOST:PORT"}}},
        {"a unit not an object",
         File(kTwoBuses, R"(["stage"])"),
         {{"units[0]", "must be an object"}}},
        {"a unit without bus and id",
         File(kTwoBuses, R"([{"name": "x"}])"),
         {{"units[0].bus", "missing"}, {"units[0].id", "missing"}}},
        {"an id of text",
         File(kTwoBuses, R"([{"bus": "stage", "id": "5"}])"),
         {{"units[0].id", "must be a number"}}},
        {"an id with a fraction",
         File(kTwoBuses, R"([{"bus": "stage", "id": 5.5}])"),
         {{"units[0].id", "must be a whole number"}}},
        {"ids outside 1-250",
         File(kTwoBuses, R"([{"bus": "stage", "id": 0}, {"bus": "stage", "id": 251},
                             {"bus": "stage", "id": 1e300}])"),
         {{"units[0].id", "id 0 is outside 1-250"},
          {"units[1].id", "id 251 is outside 1-250"},
          {"units[2].id", "id 1.0000000000000001e+300 is outside 1-250"}}},
        {"a duplicate id on one bus",
         File(kTwoBuses, R"([{"bus": "stage", "id": 5}, {"bus": "balcony", "id": 5},
                             {"bus": "stage", "id": 9}, {"bus": "stage", "id": 5}])"),
         {{"units[3].id", "id 5 on bus \"stage\" is already that of units[0]"}}},
        {"a name of 41 characters",
         File(kTwoBuses, R"([{"bus": "stage", "id": 5, "name": ")" + name41 + "\"}]"),
         {{"units[0].name", "the name has 41 characters; at most 40"}}},
        {"notes of a number",
         File(kTwoBuses, R"([{"bus": "stage", "id": 5, "notes": 3}])"),
         {{"units[0].notes", "must be a string"}}},
        {"a bus the file does not list",
         File(kTwoBuses, R"([{"bus": "foyer", "id": 5}])"),
         {{"units[0].bus", "no bus named \"foyer\" in buses"}}},
        {"a unit on a bus whose entry is faulty is not blamed for it",
         File(R"([{"name": "stage"}])", R"([{"bus": "stage", "id": 5}, {"bus": "x", "id": 6}])"),
         {{"buses[0].location", "missing"}}},
    };
    for (const BadFile& bad : cases) {
        // Names the case in each failure message, since all cases share the same two expectations.
        SCOPED_TRACE(bad.what);
        const auto reading = ReadSiteText(bad.text);
        EXPECT_FALSE(reading.site.has_value());
        EXPECT_EQ(reading.problems, bad.problems);
    }
}

// The strings hold a quote, a line break and a two-byte character, which the writer must escape or
// pass through intact. Tests rely on there being three units: a fourth pushed on becomes units[3].
Site ExampleSite() {
    return Site{{Bus{"stage", "/dev/ttyUSB0"}, Bus{"balcony", "tcp://192.168.1.20:4001"}},
                {Unit{"stage", 1, "Left main", "hung at 6 m, \"A\" side", {}},
                 Unit{"stage", 2, "R\xC3\xA9gie", "", {}},
                 Unit{"balcony", 1, "Delay ring", "line 1\nline 2", {}}}};
}

TEST(SiteFile, WrittenTextReadsBackAsTheSameSite) {
    const Site original = ExampleSite();
    const std::string text = site::WriteSiteText(original);
    // The space after the colon is part of what is checked, so a change to the writer's layout can
    // fail here.
    EXPECT_NE(text.find("\"version\": 1"), std::string::npos) << text;
    const auto reading = ReadSiteText(text);
    ASSERT_TRUE(reading.site.has_value());
    EXPECT_EQ(*reading.site, original);
}

TEST(SiteFile, CheckSiteFindsWhatTheReaderWould) {
    Site bad = ExampleSite();
    // Same bus and id as units[0], so the problem falls on the new entry, units[3].
    bad.units.push_back(Unit{"stage", 1, "", "", {}});
    const std::vector<SiteProblem> expected = {
        {"units[3].id", "id 1 on bus \"stage\" is already that of units[0]"}};
    EXPECT_EQ(site::CheckSite(bad), expected);
    // WriteSiteText writes a faulty site without refusing it; the problem shows up when the text
    // is read.
    EXPECT_EQ(ReadSiteText(site::WriteSiteText(bad)).problems, expected);
    EXPECT_TRUE(site::CheckSite(ExampleSite()).empty());
}

// Starts each test with a valid two-unit site already saved in a temporary folder of its own.
// GoogleTest builds a new fixture for each test, so nothing carries over between them.
class SiteSave : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // folder and old file.
        ASSERT_TRUE(dir.isValid());
        // Makes the old site differ from ExampleSite(), which tests save over it; otherwise a save
        // that did nothing would pass.
        old.units.pop_back();
        ASSERT_EQ(site::SaveSiteFile(path(), old), std::nullopt);
        oldText = site::WriteSiteText(old);
    }
    std::string path() const { return dir.filePath("venue.tq710site").toStdString(); }
    // Hidden entries are included so that a temporary file left behind by a save is seen even if
    // its name starts with a dot.
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The old file, whole, and nothing else in the folder.
    void expectOldFileAlone() const {
        const auto reading = site::ReadSiteFile(path());
        ASSERT_TRUE(reading.site.has_value());
        EXPECT_EQ(*reading.site, old);
        EXPECT_EQ(entries(), QStringList{"venue.tq710site"});
    }

    // Deletes the folder and its contents when the fixture is destroyed.
    QTemporaryDir dir;
    Site old = ExampleSite();
    std::string oldText;
};

TEST_F(SiteSave, ReplacesTheFileWhole) {
    const Site next = ExampleSite();
    EXPECT_EQ(site::SaveSiteFile(path(), next), std::nullopt);
    const auto reading = site::ReadSiteFile(path());
    ASSERT_TRUE(reading.site.has_value());
    EXPECT_EQ(*reading.site, next);
    EXPECT_EQ(entries(), QStringList{"venue.tq710site"});
}

TEST_F(SiteSave, AWriteThatFailsHalfwayLeavesTheOldFile) {
    // A file size limit below the new text makes the write fail in its middle, as a full disk
    // would.
    Site big = ExampleSite();
    // 64 KiB of notes takes the text far past the 4096-byte limit set below.
    big.units[0].notes = std::string(64 * 1024, 'n');
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. With it ignored, the write past the limit returns an
    // error that SaveSiteFile can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failure = site::SaveSiteFile(path(), big);
    // Limit and handler belong to the whole process, so they are put back before the result is
    // asserted: a failing ASSERT_TRUE returns at once and would leave them in force for later
    // tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(failure.has_value());
    // rfind with position 0 tests for a prefix. The rest is the system's reason, whose wording is
    // not pinned.
    EXPECT_EQ(failure->rfind("cannot write " + path() + ": ", 0), 0u) << *failure;
    expectOldFileAlone();
}

TEST_F(SiteSave, AFolderThatIsMissingFailsWithItsReason) {
    // The parent folder "gone" does not exist, and the check of the folder's entries also shows
    // that the save did not create it.
    const std::string missing = dir.filePath("gone/venue.tq710site").toStdString();
    const auto failure = site::SaveSiteFile(missing, ExampleSite());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->rfind("cannot write " + missing + ": ", 0), 0u) << *failure;
    expectOldFileAlone();
}

TEST_F(SiteSave, ASiteWithProblemsIsNotWritten) {
    Site bad = ExampleSite();
    bad.units[1].id = 0;
    // The refusal carries the problem's place and reason, joined by colons.
    EXPECT_EQ(
        site::SaveSiteFile(path(), bad),
        std::optional<std::string>("the site cannot be saved: units[1].id: id 0 is outside 1-250"));
    expectOldFileAlone();
}

TEST(SiteFileRead, AMissingOrOversizedFileIsAProblemOfTheWholeFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string missing = dir.filePath("none.tq710site").toStdString();
    const auto none = site::ReadSiteFile(missing);
    EXPECT_FALSE(none.site.has_value());
    ASSERT_EQ(none.problems.size(), 1u);
    // An empty place means that the problem concerns the file as a whole.
    EXPECT_EQ(none.problems[0].place, "");
    EXPECT_EQ(none.problems[0].reason.rfind("cannot open " + missing + ": ", 0), 0u);

    const QString bigPath = dir.filePath("big.tq710site");
    QFile big(bigPath);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit. Spaces alone are not valid JSON either, so the expected reason
    // shows that size is judged first.
    big.write(QByteArray(static_cast<qsizetype>(site::kMaxSiteFileBytes) + 1, ' '));
    // Flushes what QFile still buffers, so the file has its full size before it is read.
    big.close();
    const auto oversized = site::ReadSiteFile(bigPath.toStdString());
    EXPECT_FALSE(oversized.site.has_value());
    EXPECT_EQ(oversized.problems,
              (std::vector<SiteProblem>{{"", "the file is larger than 1024 KiB"}}));
}

} // namespace
