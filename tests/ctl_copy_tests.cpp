// copy, check and reference against dspsim's units: what each target holds afterwards, what
// the report says of each, the refusals before any frame, and the faults of the bus.
#include "ctl_process.h"

#include "presets/preset_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using ctltest::Bus;

namespace {

// The tests set -4.5 dB and the unit holds -4.6 dB, the step the field takes for it, so the
// expected text has the value held and not the one typed. The target's present value stands left
// of the arrow, the source's on the right.
const QString kGainChanged = QStringLiteral("high.eq3.gain 0 dB \u2192 -4.6 dB");
// A copy of sections leaves the bridge mode alone, and the dry run says that it differs.
const QString kBridgeLeftAlone = QStringLiteral(
    "  main.bridge No BTL \u2192 Low-mid BTL (differs; left alone, name the section bridge to copy "
    "it)\n");

// The rest is taken as it stands: a caller that compares whole output adds the newline itself.
QString Line(const QString& id, const QString& rest) {
    return QStringLiteral("id %1: %2").arg(id, rest);
}

// A field of a unit's working group as get prints it: "high.eq3.gain = -4.6 dB (index 97)".
QString FieldOf(const Bus& bus, int id, const QString& field) {
    // The part before the first dot is the channel, which is what get takes: "high.eq3.gain" asks
    // for "high".
    const auto r = bus.ctl({QStringLiteral("--id"), QString::number(id), QStringLiteral("get"),
                            field.section(QLatin1Char('.'), 0, 0)});
    // For "high.eq3.gain = -4.6 dB (index 97)" the first cut leaves "-4.6 dB (index 97)" and the
    // second "-4.6 dB". Including " = " in the match keeps a field from matching a longer name
    // that begins alike.
    for (const QString& line : r.out.split(QLatin1Char('\n')))
        if (line.startsWith(field + QStringLiteral(" = ")))
            return line.section(QStringLiteral(" = "), 1).section(QStringLiteral(" (index"), 0, 0);
    // This text equals no expected value, so a failed read fails the comparison and brings the
    // error output with it.
    return QStringLiteral("(not read: %1)").arg(r.err);
}

// Changes fields of one unit through set; true when it took them.
bool Set(const Bus& bus, int id, const QStringList& assignments) {
    // Only the exit status is looked at; callers assert it, since the rest of a test depends on
    // the change.
    return bus.ctl(QStringList{QStringLiteral("--id"), QString::number(id), QStringLiteral("set")} +
                   assignments)
               .exitCode == 0;
}

// The frames to a wire id that carry data: the writes, as every request of a read is empty.
int WritesTo(const Bus& bus, std::uint8_t wireId) {
    // The wire id is one less than the unit's: 4 stands for unit 5. The size is tested first so
    // that the offsets behind it lie inside the frame. Either length byte may be the one that is
    // not zero; a name write with length 0014 counts, a read with 0000 does not.
    int n = 0;
    for (const ctltest::Bytes& f : bus.received())
        n += f.size() > protocol::kHeadSize && f[protocol::kOffDeviceId] == wireId &&
             (f[protocol::kOffLength] != 0 || f[protocol::kOffLength + 1] != 0);
    return n;
}

// A line that is not JSON still gives an entry, an empty object, so the number of entries is the
// number of lines printed and the checks of the values catch the bad one.
std::vector<QJsonObject> JsonLines(const QString& out) {
    std::vector<QJsonObject> lines;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines.push_back(QJsonDocument::fromJson(line.toUtf8()).object());
    return lines;
}

// The fields get --json reads, as text.
std::string FieldsOf(const QString& json) {
    // Only the fields are taken, because the envelope around them holds the id, which differs
    // between two units with equal settings. Object keys are written in sorted order, so equal
    // fields give equal text.
    const QJsonObject result =
        QJsonDocument::fromJson(json.toUtf8())[QStringLiteral("result")].toObject();
    return QJsonDocument(result[QStringLiteral("fields")].toObject()).toJson().toStdString();
}

// The fixture is built anew for each test, so each starts with five units in their initial state
// and an empty record of frames.
class Copy : public ::testing::Test {
protected:
    Bus bus{{QStringLiteral("--ids"), QStringLiteral("1-5")}};
};

} // namespace

// A section to three units: each verified and holding the source's value; fields outside the
// section and the unit not listed keep their own.
TEST_F(Copy, ASectionGoesToEachTargetAndIsReadBack) {
    // The second field, low.gain, lies outside the section copied and serves to show that it stays
    // behind.
    ASSERT_TRUE(Set(bus, 1, {QStringLiteral("high.eq3.gain=-4.5"), QStringLiteral("low.gain=-3")}));
    const auto r = bus.ctl({QStringLiteral("copy"), QStringLiteral("--from"), QStringLiteral("1"),
                            QStringLiteral("--to"), QStringLiteral("2-4"),
                            QStringLiteral("--sections"), QStringLiteral("high.eq")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    // The section covers all bands of the output, but only the block that differs from the target
    // is written: high.eq3.
    EXPECT_EQ(lines,
              (QStringList{
                  QStringLiteral("copy of high.eq from id 1 to 2, 3, 4"),
                  Line(QStringLiteral("2"), QStringLiteral("verified; wrote the block high.eq3")),
                  Line(QStringLiteral("3"), QStringLiteral("verified; wrote the block high.eq3")),
                  Line(QStringLiteral("4"), QStringLiteral("verified; wrote the block high.eq3")),
                  QStringLiteral("Nothing was stored into a preset slot: the copy changes the "
                                 "working group only.")}));
    // The values are read by fresh runs of get, so they do not rest on the report's word that the
    // copy was verified.
    for (int id = 2; id <= 4; ++id) {
        EXPECT_EQ(FieldOf(bus, id, QStringLiteral("high.eq3.gain")), QStringLiteral("-4.6 dB"))
            << id;
        EXPECT_EQ(FieldOf(bus, id, QStringLiteral("low.gain")), QStringLiteral("0 dB")) << id;
    }
    EXPECT_EQ(FieldOf(bus, 5, QStringLiteral("high.eq3.gain")), QStringLiteral("0 dB"));
    // Wire id 4 is unit 5, the one not listed as a target.
    EXPECT_EQ(WritesTo(bus, 4), 0);
}

// The whole group from a one-group file: written by the one-group write and read back alike.
TEST_F(Copy, TheWholeGroupFromAFileIsVerified) {
    // Three changes in three channels, so that a copy which left out a part of the group would
    // show.
    ASSERT_TRUE(Set(bus, 1,
                    {QStringLiteral("high.eq3.gain=-4.5"), QStringLiteral("low.gain=-3"),
                     QStringLiteral("mid.mute=on")}));
    // The file is pulled from unit 1, the default id, after the changes; it then stands in for the
    // unit as the source.
    const QString file = bus.file(QStringLiteral("venue.datdsp"));
    ASSERT_EQ(bus.ctl({QStringLiteral("pull"), file}).exitCode, 0);
    const auto r =
        bus.ctl({QStringLiteral("--quiet"), QStringLiteral("copy"), QStringLiteral("--from"), file,
                 QStringLiteral("--to"), QStringLiteral("2,3")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(
        Line(QStringLiteral("3"),
             QStringLiteral("verified; wrote the whole working group (one-group write)\n"))))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // The copy read the file, while this reads unit 1 itself, so the comparison covers the way
    // through the file as well.
    const auto source = bus.ctl({QStringLiteral("--json"), QStringLiteral("get")});
    for (int id : {2, 3}) {
        const auto target = bus.ctl({QStringLiteral("--id"), QString::number(id),
                                     QStringLiteral("--json"), QStringLiteral("get")});
        const std::string fields = FieldsOf(target.out);
        // Two failed reads would both give a short, empty object and compare equal; the size rules
        // that out.
        EXPECT_GT(fields.size(), 1000u);
        // The texts are compared inside EXPECT_TRUE, so a failure prints the id and not two whole
        // groups.
        EXPECT_TRUE(fields == FieldsOf(source.out)) << id;
    }
}

// A dry run names each difference as the fields are named, says what would go out and that the
// bridge mode differs, and writes nothing; its JSON is a line a target with the difference's parts.
TEST_F(Copy, ADryRunListsTheDifferencesAndWritesNothing) {
    ASSERT_TRUE(Set(
        bus, 1, {QStringLiteral("high.eq3.gain=-4.5"), QStringLiteral("main.bridge=Low-mid BTL")}));
    // The same arguments are used for the text and the JSON run, which works because a dry run
    // leaves the units as they were.
    const QStringList args = {QStringLiteral("copy"),
                              QStringLiteral("--from"),
                              QStringLiteral("1"),
                              QStringLiteral("--to"),
                              QStringLiteral("2,3"),
                              QStringLiteral("--sections"),
                              QStringLiteral("high.eq,high.strip"),
                              QStringLiteral("--dry-run")};
    const auto r = bus.ctl(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The bridge mode differs as well but is not among the sections, so the count stays at one
    // field and the bridge has a line of its own. The section high.strip is named in the heading
    // and adds nothing, since it is equal on both sides.
    EXPECT_EQ(r.out,
              QStringLiteral("dry run: copy of high.eq, high.strip from id 1 to 2, 3; nothing is "
                             "written\n") +
                  Line(QStringLiteral("2"),
                       QStringLiteral("1 field differs; would write the block high.eq3\n")) +
                  QStringLiteral("  ") + kGainChanged + QLatin1Char('\n') + kBridgeLeftAlone +
                  Line(QStringLiteral("3"),
                       QStringLiteral("1 field differs; would write the block high.eq3\n")) +
                  QStringLiteral("  ") + kGainChanged + QLatin1Char('\n') + kBridgeLeftAlone);

    const auto json = bus.ctl(QStringList{QStringLiteral("--json")} + args);
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const std::vector<QJsonObject> lines = JsonLines(json.out);
    // One object for each target and no other: the heading of the text form has no counterpart
    // here.
    ASSERT_EQ(lines.size(), 2u) << json.out.toStdString();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QJsonObject& o = lines[i];
        EXPECT_EQ(o[QStringLiteral("id")].toInt(), static_cast<int>(i) + 2);
        EXPECT_EQ(o[QStringLiteral("result")].toString(), QStringLiteral("differs"));
        EXPECT_EQ(
            o[QStringLiteral("differences")].toArray(),
            (QJsonArray{QJsonObject{{QStringLiteral("field"), QStringLiteral("high.eq3.gain")},
                                    {QStringLiteral("from"), QStringLiteral("0 dB")},
                                    {QStringLiteral("to"), QStringLiteral("-4.6 dB")},
                                    {QStringLiteral("text"), kGainChanged}}}));
        EXPECT_EQ(o[QStringLiteral("blocks")].toArray(), QJsonArray{QStringLiteral("high.eq3")});
        // Compared as a JSON value, so that a missing key does not pass for false.
        EXPECT_EQ(o[QStringLiteral("whole_group")], QJsonValue(false));
        EXPECT_EQ(o[QStringLiteral("bridge_left_alone")][QStringLiteral("text")].toString(),
                  QStringLiteral("main.bridge No BTL \u2192 Low-mid BTL"));
    }
    // Wire ids 1 and 2 are units 2 and 3. The conversion to int makes a failure print a number and
    // not a character.
    for (std::uint8_t wire : {1, 2})
        EXPECT_EQ(WritesTo(bus, wire), 0) << int(wire);
    EXPECT_EQ(FieldOf(bus, 2, QStringLiteral("high.eq3.gain")), QStringLiteral("0 dB"));
}

// Stored groups go besides, by their own write and without a name; the report says so.
TEST_F(Copy, StoredGroupsGoWithoutNames) {
    // The bridge section is equal in both units from the start, which leaves the stored groups as
    // the writes of interest.
    const auto r =
        bus.ctl({QStringLiteral("--quiet"), QStringLiteral("copy"), QStringLiteral("--from"),
                 QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("2"),
                 QStringLiteral("--sections"), QStringLiteral("bridge"), QStringLiteral("--stored"),
                 QStringLiteral("2,3")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(
        QStringLiteral("Nothing was stored into a preset slot: the copy changes the working group "
                       "only; stored groups 2,3 were written without names.\n")))
        << r.out.toStdString();
    std::vector<int> stored;
    for (const ctltest::Bytes& f : bus.received()) {
        // Wire id 1 is the target, unit 2. Frames to the source are passed over, and so are those
        // too short to have the fields read below.
        if (f.size() <= protocol::kHeadSize || f[protocol::kOffDeviceId] != 1)
            continue;
        EXPECT_NE(f[protocol::kOffCommand], protocol::CmdPresetName);
        // A length other than zero marks the write; a request with the same command and no data is
        // not counted. The index byte holds the number of the stored group.
        if (f[protocol::kOffCommand] == protocol::CmdStoredGroup &&
            f[protocol::kOffLength + 1] != 0)
            stored.push_back(f[protocol::kOffIndex]);
    }
    // Each group is written once, in the order given.
    EXPECT_EQ(stored, (std::vector<int>{2, 3}));
}

namespace {

// The binary's other tests have a Refusal of their own: this one is this file's alone.
struct Refusal {
    // Names the case in a failure's trace.
    const char* what;
    QStringList args;
    // 1 where a file cannot be used, 2 where the command line itself is wrong.
    int exitCode;
    // A part of the error output, not all of it.
    QString says;
};

} // namespace

// What the command line gets wrong is refused before the first frame, with the reason.
TEST_F(Copy, EveryMistakeIsRefusedBeforeAnyFrame) {
    const QString damaged = bus.file(QStringLiteral("damaged.datdsp"));
    ASSERT_TRUE(ctltest::WriteFile(damaged, "0123456789ABCDEF\r\n"));
    const QString all = bus.file(QStringLiteral("all.datgrp"));
    // Twenty records of zeros are enough for a well-formed file: the cases built on them are
    // refused for the kind of file or for a missing option, so the content is not sent.
    const std::vector<std::string> records(20, std::string(presets::kRecordChars, '0'));
    ASSERT_TRUE(ctltest::WriteFile(all, presets::WriteAllGroupsFile(records)));
    const QString one = bus.file(QStringLiteral("one.datdsp"));
    ASSERT_TRUE(ctltest::WriteFile(one, presets::WriteOneGroupFile(records.front())));
    const QString from = QStringLiteral("--from");
    const QString to = QStringLiteral("--to");
    // The paths are variables and go into the expected messages too, as the bus chooses where its
    // files lie. For the target list, "2,3,2" repeats an id, and "2-4" contains the source, 3,
    // only once the range is spelled out.
    const std::vector<Refusal> cases = {
        {"a damaged file",
         {from, damaged, to, QStringLiteral("2")},
         1,
         damaged + QStringLiteral(": File damaged. Nothing was sent.")},
        {"an all-groups file as the source",
         {from, all, to, QStringLiteral("2")},
         1,
         all + QStringLiteral(" is an all-groups file")},
        {"a one-group file for the stored groups",
         {from, one, to, QStringLiteral("2"), QStringLiteral("--stored"), QStringLiteral("1"),
          QStringLiteral("--stored-from"), one},
         1,
         one + QStringLiteral(" is a one-group file, not an all-groups file")},
        {"a target listed twice",
         {from, QStringLiteral("1"), to, QStringLiteral("2,3,2")},
         2,
         QStringLiteral("--to: id 2 is listed twice")},
        {"the source among the targets",
         {from, QStringLiteral("3"), to, QStringLiteral("2-4")},
         2,
         QStringLiteral("--to: id 3 is the source")},
        {"no targets",
         {from, QStringLiteral("1"), to, QString()},
         2,
         QStringLiteral("--to: no targets given")},
        {"an unknown section",
         {from, QStringLiteral("1"), to, QStringLiteral("2"), QStringLiteral("--sections"),
          QStringLiteral("high.eq,top.eq")},
         2,
         QStringLiteral("top.eq")},
        {"a stored group beyond 20",
         {from, QStringLiteral("1"), to, QStringLiteral("2"), QStringLiteral("--stored"),
          QStringLiteral("3,21")},
         2,
         QStringLiteral("--stored: group 21 is outside 1-20")},
        {"stored groups of a file source without their file",
         {from, one, to, QStringLiteral("2"), QStringLiteral("--stored"), QStringLiteral("1")},
         2,
         QStringLiteral("--stored-from FILE.datgrp")},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = bus.ctl(QStringList{QStringLiteral("copy")} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        // The reason goes to the error output, and no heading or part of a report may come before
        // it.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // An unknown section is told with the names there are.
    const auto r =
        bus.ctl({QStringLiteral("copy"), from, QStringLiteral("1"), to, QStringLiteral("2"),
                 QStringLiteral("--sections"), QStringLiteral("top.eq")});
    EXPECT_TRUE(r.err.contains(QStringLiteral("main.eq")) &&
                r.err.contains(QStringLiteral("bridge")))
        << r.err.toStdString();
    // Checked once for all the runs above. Not even an identification request went out, so the
    // arguments and files are judged before the bus is used.
    EXPECT_TRUE(bus.received().empty());
}

// Units that take no write: every target differs, named with its fields, and the copy fails.
TEST(CopyFaults, TargetsThatTakeNoWriteAreNamedAsDiffering) {
    // The file has to come from a bus of its own: the units of the second one ignore writes, so
    // the changed gain could not be set there.
    const Bus source({QStringLiteral("--ids"), QStringLiteral("1")});
    ASSERT_TRUE(Set(source, 1, {QStringLiteral("high.eq3.gain=-4.5")}));
    const QString file = source.file(QStringLiteral("venue.datdsp"));
    ASSERT_EQ(source.ctl({QStringLiteral("pull"), file}).exitCode, 0);

    const Bus bus(
        {QStringLiteral("--ids"), QStringLiteral("1-3"), QStringLiteral("--ignore-writes")});
    const auto r =
        bus.ctl({QStringLiteral("--quiet"), QStringLiteral("copy"), QStringLiteral("--from"), file,
                 QStringLiteral("--to"), QStringLiteral("2,3")});
    ASSERT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The read-back still shows the old value after the whole group and after the differing blocks
    // were written again, so the report ends with the field that remains different.
    for (const char* id : {"2", "3"})
        EXPECT_TRUE(r.out.contains(
            Line(QLatin1String(id), QStringLiteral("differs; wrote the whole working group "
                                                   "(one-group write), the differing blocks "
                                                   "twice\n  ") +
                                        kGainChanged + QLatin1Char('\n'))))
            << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("verified"))) << r.out.toStdString();
    // With --quiet there is no progress, so this line is the whole of the error output. It names
    // each failed target with its result.
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: not verified: 2 differs, 3 differs\n"));
}

// A unit off the bus is offline, the others verified; the copy fails naming it.
TEST(CopyFaults, AUnitOffTheBusIsOffline) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1-4"), QStringLiteral("--off-bus"),
                   QStringLiteral("3:0:600000")});
    ASSERT_TRUE(Set(bus, 1, {QStringLiteral("high.eq3.gain=-4.5")}));
    const auto r =
        bus.ctl({QStringLiteral("--json"), QStringLiteral("copy"), QStringLiteral("--from"),
                 QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("2-4"),
                 QStringLiteral("--sections"), QStringLiteral("high.eq")});
    // One target that cannot be reached makes the whole copy exit with 1, although the others were
    // done.
    ASSERT_EQ(r.exitCode, 1) << r.err.toStdString();
    const std::vector<QJsonObject> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out.toStdString();
    EXPECT_EQ(lines[0][QStringLiteral("result")].toString(), QStringLiteral("verified"));
    EXPECT_EQ(lines[1][QStringLiteral("id")].toInt(), 3);
    EXPECT_EQ(lines[1][QStringLiteral("result")].toString(), QStringLiteral("offline"));
    // Unit 4 comes after the silent one and is still served: an offline target does not end the
    // run.
    EXPECT_EQ(lines[2][QStringLiteral("result")].toString(), QStringLiteral("verified"));
    // Progress comes before this line, as --quiet is not given, so only the end is compared.
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("tq710ctl: not verified: 3 offline\n")))
        << r.err.toStdString();
    // Wire id 2 is unit 3. No data was sent to it, so its state is not in doubt.
    EXPECT_EQ(WritesTo(bus, 2), 0);
}

// Ctrl+C while the first target takes the group: the report so far, the others not started,
// exit status 130.
TEST(CopyFaults, CtrlCEndsWithTheReportSoFar) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1-4")});
    ASSERT_TRUE(Set(bus, 1, {QStringLiteral("high.eq3.gain=-4.5")}));
    // The signal has to arrive in the middle of a copy, so the process is started directly and
    // watched through its progress.
    QProcess p;
    p.setProgram(QStringLiteral(TQ710CTL_PATH));
    // Half the real pacing: the unit's wait for a whole group is about 5 s.
    p.setArguments({QStringLiteral("--port"), bus.port(), QStringLiteral("--time-scale"),
                    QStringLiteral("0.5"), QStringLiteral("copy"), QStringLiteral("--from"),
                    QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("2-4"),
                    QStringLiteral("--one-at-a-time")});
    p.start();
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray err;
    QElapsedTimer t;
    t.start();
    // The loop ends at the progress text, after 30 seconds or when the process has ended. The
    // assertion below sorts these out before a signal is sent.
    while (!err.contains("id 2: applying") && t.elapsed() < 30000 &&
           p.state() == QProcess::Running) {
        // The wait is for standard output, the default read channel, while the text looked for
        // goes to standard error. The 100 ms limit therefore sets the pace at which the error
        // output is collected.
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("id 2: applying")) << err.toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(20000));
    // The usual status for an end by SIGINT, 128 + 2, but returned by the tool itself, which first
    // prints its report. The watch of meter ends with 0 instead, since an interrupt is its normal
    // end.
    EXPECT_EQ(p.exitCode(), 130);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    err += p.readAllStandardError();
    // Unit 2 had been begun, so it may hold a part of the group and is reported apart from the
    // units not started.
    EXPECT_TRUE(out.contains(Line(QStringLiteral("2"), QStringLiteral("not verified"))))
        << out.toStdString();
    EXPECT_TRUE(out.contains(Line(QStringLiteral("3"), QStringLiteral("not started\n"))))
        << out.toStdString();
    EXPECT_TRUE(out.contains(Line(QStringLiteral("4"), QStringLiteral("not started\n"))))
        << out.toStdString();
    EXPECT_TRUE(err.endsWith("tq710ctl: interrupted; not verified: 2; not started: 3, 4\n"))
        << err.toStdString();
    // Wire ids 2 and 3 are units 3 and 4; the frames confirm what the report says of them.
    EXPECT_EQ(WritesTo(bus, 2), 0);
    EXPECT_EQ(WritesTo(bus, 3), 0);
}

// The drift check against a file: the unit somebody changed is named with its field.
TEST_F(Copy, CheckAgainstAFileNamesTheDriftedUnit) {
    const QString file = bus.file(QStringLiteral("venue.datdsp"));
    ASSERT_EQ(bus.ctl({QStringLiteral("pull"), file}).exitCode, 0);
    // The change is made after the pull, so the file still holds the unmuted state as the
    // reference.
    ASSERT_TRUE(Set(bus, 3, {QStringLiteral("high.mute=on")}));
    const QStringList args = {QStringLiteral("check"), QStringLiteral("--against"), file,
                              QStringLiteral("--ids"), QStringLiteral("1-3")};
    const auto r = bus.ctl(args);
    ASSERT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The unit's value stands on the left and the reference's on the right, so "on → off" reads as
    // the step back to the reference. The matching units are listed as well.
    EXPECT_EQ(r.out.toStdString(),
              (Line(QStringLiteral("1"), QStringLiteral("matches\n")) +
               Line(QStringLiteral("2"), QStringLiteral("matches\n")) +
               Line(QStringLiteral("3"), QStringLiteral("differs in 1 field\n")) +
               QStringLiteral("  high.mute on \u2192 off\n"))
                  .toStdString());
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: id 3 differs\n"));

    // Only the sections named are compared.
    const auto eq =
        bus.ctl(args + QStringList{QStringLiteral("--sections"), QStringLiteral("high.eq")});
    // The mute is not part of high.eq, so unit 3 passes although it still differs elsewhere.
    EXPECT_EQ(eq.exitCode, 0) << eq.err.toStdString() << eq.out.toStdString();
    // Wire ids 0 to 2 are units 1 to 3. The single write to unit 3 is the mute set above; neither
    // check wrote anything.
    for (std::uint8_t wire : {0, 1, 2})
        EXPECT_EQ(WritesTo(bus, wire), wire == 2 ? 1 : 0) << int(wire); // set's one block
}

// References saved from the units and from a file into the site file; check --site compares
// each unit with its own and lists the units without one.
TEST_F(Copy, CheckSiteComparesEachUnitWithItsReference) {
    const QString site = bus.file(QStringLiteral("venue.tq710site"));
    // The port of the emulated bus is put in for %1, so the site's one bus leads to it. Unit 3 is
    // left out of the list and so must not appear in the check.
    ASSERT_TRUE(ctltest::WriteFile(
        site, QStringLiteral(R"({"version": 1, "buses": [{"name": "stage", "location": "%1"}],
            "units": [{"bus": "stage", "id": 1}, {"bus": "stage", "id": 2},
                      {"bus": "stage", "id": 4}, {"bus": "stage", "id": 5}]})")
                  .arg(bus.port())
                  .toStdString()));
    // This comes before the pull, so that the file holds a low.gain of -3 dB, which unit 5 does
    // not have.
    ASSERT_TRUE(Set(bus, 4, {QStringLiteral("low.gain=-3")}));
    const QString file = bus.file(QStringLiteral("four.datdsp"));
    ASSERT_EQ(bus.ctl({QStringLiteral("--id"), QStringLiteral("4"), QStringLiteral("pull"), file})
                  .exitCode,
              0);
    // The site file names the bus: no --port.
    const QStringList fast = {QStringLiteral("--time-scale"), QStringLiteral("0.05")};
    // Units 1 and 2 become their own references in their present state. This must come before the
    // mute below, or the changed state would be stored and unit 2 would match.
    const auto fromUnits =
        ctltest::RunCtl(fast + QStringList{QStringLiteral("reference"), QStringLiteral("--site"),
                                           site, QStringLiteral("--ids"), QStringLiteral("1,2"),
                                           QStringLiteral("--from-unit")});
    ASSERT_EQ(fromUnits.exitCode, 0) << fromUnits.err.toStdString();
    // Unit 5 is expected to hold what unit 4 does.
    const auto fromFile = ctltest::RunCtl({QStringLiteral("reference"), QStringLiteral("--site"),
                                           site, QStringLiteral("--ids"), QStringLiteral("5"),
                                           QStringLiteral("--file"), file});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
    ASSERT_TRUE(Set(bus, 2, {QStringLiteral("mid.mute=on")}));

    const auto r = ctltest::RunCtl(
        fast + QStringList{QStringLiteral("check"), QStringLiteral("--site"), site});
    ASSERT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QString on = QStringLiteral(" on ") + bus.port();
    // Units with a reference come first and those without one last, so id 4 stands after id 5
    // although the site file lists it earlier. Unit 5 is compared with the file from unit 4 and
    // shows the gain it lacks.
    EXPECT_EQ(r.out.toStdString(), QStringLiteral("id 1%1: matches\n"
                                                  "id 2%1: differs in 1 field\n"
                                                  "  mid.mute on \u2192 off\n"
                                                  "id 5%1: differs in 1 field\n"
                                                  "  low.gain 0 dB \u2192 -3 dB\n"
                                                  "id 4%1: no reference\n")
                                       .arg(on)
                                       .toStdString());
    // Unit 4 is missing from this line: having no reference is reported but is not a difference.
    // One arg call fills both places, as it replaces each occurrence of %1.
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: id 2%1 differs, id 5%1 differs\n").arg(on));
}
