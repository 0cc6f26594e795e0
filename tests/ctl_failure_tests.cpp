// What tq710ctl does when the device, the port, a file or the command line is wrong: one
// line that says so, exit code 1 (device, port, file) or 2 (usage), and nothing sent that
// should not be.
#include "ctl_process.h"

#include "presets/preset_file.h"

#include <QFile>
#include <QSerialPort>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ctltest::Bus;
using ctltest::Bytes;
using ctltest::Hex;
using ctltest::HexFrames;
using ctltest::RunCtl;
using ctltest::WriteFile;

namespace {

// The request that opens each exchange with a device, kept in the hex text form that HexFrames
// gives, so that whole lists of frames can be compared as strings and a mismatch can be read.
const std::string kIdentify = Hex(*protocol::FromHex("A5A5A5 00 A2 00 A0 00 0000 02 AA"));

} // namespace

// A unit that never answered is named with what to try: the search of that port, the ports.
TEST(Failure, ASilentDeviceIsAskedTwiceThenNamedWithWhatToTry) {
    // One bus serves both commands, so the frames it receives add up over the loop and are checked
    // once after it.
    const Bus bus({QStringLiteral("--silent")});
    for (const char* command : {"info", "get"}) {
        // Without the trace a failure in the loop would not say which of the two commands it
        // belongs to.
        SCOPED_TRACE(command);
        const auto r = bus.ctl({QLatin1String(command)});
        EXPECT_EQ(r.exitCode, 1);
        // A single arg() fills both places of %1, as Qt replaces each occurrence of the lowest
        // marker. The port in the suggested search command is therefore the one that was tried.
        EXPECT_EQ(r.err,
                  QStringLiteral("tq710ctl: no reply from id 1 on %1 (identification); is the "
                                 "unit on this port, at this id? tq710ctl --port %1 search lists "
                                 "the ids that answer there, tq710ctl ports the ports\n")
                      .arg(bus.port()));
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Two commands with two tries each make four frames. All are identifications: without a reply
    // neither command goes on to the request it was started for.
    EXPECT_EQ(HexFrames(bus.received()),
              (std::vector<std::string>{kIdentify, kIdentify, kIdentify, kIdentify}));
}

// Here the device does answer, and what stops the write is the name in its answer. The command
// line itself is a valid one, so the refusal can only come from the identification.
TEST(Failure, ADeviceOfAnotherKindGetsNoWrite) {
    const Bus bus({QStringLiteral("--bad-ident")});
    const auto r = bus.ctl({QStringLiteral("set"), QStringLiteral("main.gain=-10")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              QStringLiteral("tq710ctl: id 1 on %1 identifies as \"LUMENKORA V1.9.4\", not as a "
                             "TQ710 this program serves; nothing was changed\n")
                  .arg(bus.port()));
    // One identification, not two: the second try is for silence, and an answer that names another
    // device is final. A frame for main.gain after it would make the list longer and fail here.
    EXPECT_EQ(HexFrames(bus.received()), (std::vector<std::string>{kIdentify}));
}

TEST(Failure, AMissingPortIsNamed) {
    // RunCtl is called without a Bus, since the port named must not exist.
    const auto r = RunCtl(
        {QStringLiteral("--port"), QStringLiteral("/dev/tq710-none"), QStringLiteral("info")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: cannot open /dev/tq710-none: no such port "
                                    "(tq710ctl ports lists them)\n"));
}

// A link to the bus in the current directory is found by its name alone, as by "./" and its
// whole path; a name that is neither a device nor a file here is still no such port.
TEST(Failure, APortNamedRelativeToTheCurrentDirectoryOpens) {
    const Bus bus;
    QTemporaryDir here;
    // QFile::link takes the existing target first and the new name second. If no link were made,
    // the runs below would report a missing port for the wrong reason, so the test stops here.
    ASSERT_TRUE(QFile::link(bus.port(), here.filePath(QStringLiteral("bus15"))));
    // The bare name is the harder case: QSerialPort on Unix takes a name that does not start with
    // "/", "./" or "../" as one under /dev, where there is no bus15.
    for (const char* name : {"bus15", "./bus15"}) {
        SCOPED_TRACE(name);
        // The last argument is the directory the program runs in, which gives the relative names
        // their meaning. The ones before it are spelled out only to reach it.
        const auto r =
            RunCtl({QStringLiteral("--port"), QLatin1String(name), QStringLiteral("--time-scale"),
                    QStringLiteral("0.05"), QStringLiteral("info")},
                   {}, 30000, nullptr, here.path());
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // Nothing called bus16 was linked into the directory, so looking there as well must not turn a
    // wrong name into another kind of error.
    const auto r =
        RunCtl({QStringLiteral("--port"), QStringLiteral("bus16"), QStringLiteral("info")}, {},
               30000, nullptr, here.path());
    EXPECT_EQ(r.exitCode, 1);
    // The name is repeated as it was typed, with neither /dev/ nor the directory put in front.
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: cannot open bus16: no such port "
                                    "(tq710ctl ports lists them)\n"));
}

TEST(Failure, ANodeThatIsNoSerialPortIsNamed) {
    // /dev/null exists and can be opened, so a check for existence alone would let it pass. It
    // needs a message of its own, apart from "no such port".
    const auto r =
        RunCtl({QStringLiteral("--port"), QStringLiteral("/dev/null"), QStringLiteral("info")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: cannot open /dev/null: it is not a serial port "
                                    "(tq710ctl ports lists them)\n"));
}

// A gateway nobody answers at says so, as a serial port that will not open.
TEST(Failure, AGatewayThatRefusesTheConnectionIsNamed) {
    // Listening on port 0 lets the system pick a free port. The number has to be read before
    // close(), after which serverPort() gives 0; once the probe is closed nothing listens there,
    // and a connection is refused at once instead of timing out.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const QString location = QStringLiteral("tcp://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    const auto r = RunCtl({QStringLiteral("--port"), location, QStringLiteral("info")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              QStringLiteral("tq710ctl: cannot open %1: Connection refused\n").arg(location));
}

TEST(Failure, APortInUseByAnotherProgramIsNamed) {
    const Bus bus;
    // QSerialPort opens a port for itself alone, so while the holder has it the command cannot. It
    // must stay open until the command has ended; declared after the bus, it is also closed before
    // the bus goes.
    QSerialPort holder;
    holder.setPortName(bus.port());
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite)) << holder.errorString().toStdString();
    const auto r = bus.ctl({QStringLiteral("info")});
    EXPECT_EQ(r.exitCode, 1);
    // Only the start is compared, so the message may go on after these words. The count of line
    // ends below still holds it to one line.
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("tq710ctl: cannot open %1: the port is in use by "
                                                "another program")
                                     .arg(bus.port())))
        << r.err.toStdString();
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1);
    // The holder only opens the port and writes nothing, so any frame here would have come from
    // the command.
    EXPECT_TRUE(bus.received().empty());
}

// One damaged file with the command that reads it and the complaint expected. The path is known
// only once the test has its bus, so the message holds just what follows it, from the colon on.
struct DamagedFile {
    const char* name;
    const char* command;
    std::string contents;
    const char* message; // after the path
};

// GoogleTest finds this by the argument's type, so it has to stand in the same namespace as
// DamagedFile. Without it a failure would print the case as raw bytes.
void PrintTo(const DamagedFile& c, std::ostream* os) {
    *os << c.name;
}

// The text of one whole group as a single line of equal hex digits, without a line end. The cases
// below cut it or spoil it, so that each file is wrong in one known way.
std::string Record(char digit = '0') {
    return std::string(presets::kRecordChars, digit);
}

// Each line gets its CR LF, the last one too, so a further line can be appended directly.
std::string Lines(int count, const std::string& line) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += line + "\r\n";
    return out;
}

// Each case breaks one rule and keeps the others. OneGroupShort lacks two characters but has only
// hex digits; OneGroupNotHex has the full length and one "G" at index 700. The all-groups lines
// are half a record long. AllGroupsBadLastRecord adds to 39 good lines a fortieth of the same
// length, "zz" plus half a record less two, so a check that stopped before the last line would
// miss it. An empty file has its own message.
const DamagedFile kDamagedFiles[] = {
    {"OneGroupShort", "push", std::string(presets::kRecordChars - 2, 'A') + "\r\n",
     ": File damaged. Nothing was sent."},
    {"OneGroupNotHex", "push", Record().replace(700, 1, "G") + "\r\n",
     ": File damaged. Nothing was sent."},
    {"OneGroupEmpty", "push", "", ": the file is empty; nothing was sent"},
    {"AllGroups39Lines", "restore", Lines(39, Record().substr(0, presets::kRecordChars / 2)),
     ": File damaged. Nothing was sent."},
    {"AllGroupsBadLastRecord", "restore",
     Lines(39, Record().substr(0, presets::kRecordChars / 2)) + "zz" +
         Record().substr(0, presets::kRecordChars / 2 - 2) + "\r\n",
     ": File damaged. Nothing was sent."},
};

// The fixture holds no state; it only ties the table to the test, and each case builds its own
// Bus.
class FileRefused : public testing::TestWithParam<DamagedFile> {};

// The whole file is checked before the port is opened.
TEST_P(FileRefused, BeforeAnythingIsSent) {
    const DamagedFile& c = GetParam();
    const Bus bus;
    // The name has no extension, so the refusal rests on the contents alone.
    const QString path = bus.file(QStringLiteral("damaged"));
    ASSERT_TRUE(WriteFile(path, c.contents));
    const auto r = bus.ctl({QString::fromLatin1(c.command), path});
    EXPECT_EQ(r.exitCode, 1);
    // The whole of standard error is compared, so a second line or a missing line end fails as
    // well.
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: ") + path + QLatin1String(c.message) +
                         QStringLiteral("\n"));
    // The bus is running and could be reached, so an empty list means that not even the
    // identification went out.
    EXPECT_TRUE(bus.received().empty());
}

// The lambda names each test after its case, as in
// Files/FileRefused.BeforeAnythingIsSent/OneGroupShort. GoogleTest wants such names unique and
// made of letters, digits and underscores, which binds the name of any case added to the table.
INSTANTIATE_TEST_SUITE_P(Files, FileRefused, testing::ValuesIn(kDamagedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A command line that must be turned down, with args as typed after the program's name; global
// options such as --broadcast may come before the command.
struct Refusal {
    const char* name;
    QStringList args;
    const char* message; // what standard error starts with, after "tq710ctl: "
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

// Each message goes far enough to show which rule refused the line, as exit code 2 is common to
// them all. SetIdBroadcast passes --yes to show that a confirmation does not lift the ban. SameId
// gives no --id, so the 1 it asks for is compared with the default id and no device is asked.
// Files such as x.datgrp and eq.txt are never created here: the command line has to be judged
// before a file is opened, or the run would end with code 1.
const Refusal kRefusals[] = {
    {"SetIdBroadcast",
     {QStringLiteral("--broadcast"), QStringLiteral("set-id"), QStringLiteral("5"),
      QStringLiteral("--yes")},
     "set-id changes device-wide data, which every device on the bus would take as its own; it "
     "is never broadcast"},
    {"ThresholdBroadcast",
     {QStringLiteral("--broadcast"), QStringLiteral("threshold"), QStringLiteral("50")},
     "threshold changes device-wide data"},
    {"RestoreBroadcast",
     {QStringLiteral("--broadcast"), QStringLiteral("restore"), QStringLiteral("x.datgrp")},
     "restore ends with a read that one device must answer; it is never broadcast"},
    {"PresetLoadBroadcast",
     {QStringLiteral("--broadcast"), QStringLiteral("preset"), QStringLiteral("load"),
      QStringLiteral("2")},
     "preset load recalls through a read"},
    {"BackupBroadcast",
     {QStringLiteral("--broadcast"), QStringLiteral("backup"), QStringLiteral("x.datgrp")},
     "backup only reads from one device"},
    {"SearchBroadcast",
     {QStringLiteral("--broadcast"), QStringLiteral("search")},
     "search probes one id"},
    {"NoSuchCommand", {QStringLiteral("reboot")}, "no command \"reboot\""},
    {"IdOutOfRange",
     {QStringLiteral("--id"), QStringLiteral("251"), QStringLiteral("info")},
     "--id: expected a device id from 1 to 250, got \"251\""},
    {"OptionOfAnotherCommand",
     {QStringLiteral("info"), QStringLiteral("--quick")},
     "--quick belongs to search, not to info"},
    {"OddThreshold",
     {QStringLiteral("threshold"), QStringLiteral("51")},
     "threshold: \"51\" is none"},
    {"ThresholdTooHot",
     {QStringLiteral("threshold"), QStringLiteral("72")},
     "threshold: \"72\" is none"},
    {"NewIdOutOfRange",
     {QStringLiteral("set-id"), QStringLiteral("0")},
     "set-id: expected a device id from 1 to 250, got \"0\""},
    {"SameId",
     {QStringLiteral("set-id"), QStringLiteral("1")},
     "set-id: the device already has id 1"},
    {"SlotOutOfRange",
     {QStringLiteral("preset"), QStringLiteral("load"), QStringLiteral("9")},
     "preset load: expected a preset slot from 1 to 8, got \"9\""},
    {"NameTooLong",
     {QStringLiteral("preset"), QStringLiteral("save"), QStringLiteral("2"),
      QStringLiteral("twenty characters!!!")},
     "preset save: the name must be at most 19 printable ASCII characters"},
    {"PullIntoAnAllGroupsFile",
     {QStringLiteral("pull"), QStringLiteral("x.datgrp")},
     "pull writes a .datdsp file"},
    {"NoChannel",
     {QStringLiteral("get"), QStringLiteral("left")},
     "get: unknown channel \"left\"; channels are main, high, mid, low"},
    // A command without a machine-readable form must not print text where JSON is awaited.
    {"JsonSet",
     {QStringLiteral("--json"), QStringLiteral("set"), QStringLiteral("main.gain=-10")},
     "--json: set has no JSON form"},
    {"JsonBackup",
     {QStringLiteral("--json"), QStringLiteral("backup"), QStringLiteral("x.datgrp")},
     "--json: backup has no JSON form"},
    {"JsonSetId",
     {QStringLiteral("--json"), QStringLiteral("set-id"), QStringLiteral("5")},
     "--json: set-id has no JSON form"},
    {"JsonPresetSave",
     {QStringLiteral("--json"), QStringLiteral("preset"), QStringLiteral("save"),
      QStringLiteral("2"), QStringLiteral("x")},
     "--json: preset save has no JSON form"},
    {"ImportWithoutAFile",
     {QStringLiteral("import-filters"), QStringLiteral("main")},
     "import-filters: wrong arguments (see tq710ctl import-filters --help)"},
    {"ImportIntoNoChannel",
     {QStringLiteral("import-filters"), QStringLiteral("left"), QStringLiteral("eq.txt")},
     "import-filters: unknown channel \"left\"; channels are main, high, mid, low"},
    {"ImportAtAnotherRate",
     {QStringLiteral("import-filters"), QStringLiteral("main"), QStringLiteral("eq.txt"),
      QStringLiteral("--rate"), QStringLiteral("88200")},
     "--rate: expected a design rate of 44100, 48000 or 96000, got \"88200\""},
    {"ImportWithAnUnknownOption",
     {QStringLiteral("import-filters"), QStringLiteral("main"), QStringLiteral("eq.txt"),
      QStringLiteral("--dryrun")},
     "Unknown option 'dryrun'."},
    {"ImportBroadcast",
     {QStringLiteral("--broadcast"), QStringLiteral("import-filters"), QStringLiteral("main"),
      QStringLiteral("eq.txt")},
     "import-filters writes only the blocks that differ on one device; it is never broadcast"},
    {"RateOfAnotherCommand",
     {QStringLiteral("export-filters"), QStringLiteral("main"), QStringLiteral("--rate"),
      QStringLiteral("48000")},
     "--rate belongs to import-filters, not to export-filters"},
    {"DryRunOfAnotherCommand",
     {QStringLiteral("set"), QStringLiteral("main.gain=-10"), QStringLiteral("--dry-run")},
     "--dry-run belongs to import-filters and copy, not to set"},
    {"ExportTwoFiles",
     {QStringLiteral("export-filters"), QStringLiteral("low"), QStringLiteral("a.txt"),
      QStringLiteral("b.txt")},
     "export-filters: wrong arguments (see tq710ctl export-filters --help)"},
    {"ExportNoChannel",
     {QStringLiteral("export-filters"), QStringLiteral("sub")},
     "export-filters: unknown channel \"sub\"; channels are main, high, mid, low"},
    {"JsonImport",
     {QStringLiteral("--json"), QStringLiteral("import-filters"), QStringLiteral("main"),
      QStringLiteral("eq.txt")},
     "--json: import-filters has no JSON form"},
    {"JsonExport",
     {QStringLiteral("--json"), QStringLiteral("export-filters"), QStringLiteral("main")},
     "--json: export-filters has no JSON form"},
    {"NetworkPortWithoutAPort",
     {QStringLiteral("--port"), QStringLiteral("tcp://127.0.0.1"), QStringLiteral("info")},
     "--port: \"tcp://127.0.0.1\": no port; a network port is tcp://HOST:PORT or "
     "rfc2217://HOST:PORT"},
    {"NetworkPortZero",
     {QStringLiteral("--port"), QStringLiteral("rfc2217://[::1]:0"), QStringLiteral("info")},
     "--port: \"rfc2217://[::1]:0\": the port must be 1 to 65535"},
    {"UnknownScheme",
     {QStringLiteral("--port"), QStringLiteral("udp://127.0.0.1:4001"), QStringLiteral("info")},
     "--port: \"udp://127.0.0.1:4001\": unknown scheme \"udp\""},
};

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, WithUsageAndNothingSent) {
    const Refusal& c = GetParam();
    const Bus bus;
    const auto r = bus.ctl(c.args);
    EXPECT_EQ(r.exitCode, 2);
    // A prefix is enough, since some messages continue, such as the threshold ones after "is
    // none". On a mismatch the full text is printed, as startsWith alone would show only false.
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("tq710ctl: ") + QString::fromLatin1(c.message)))
        << r.err.toStdString();
    // This is what keeps a refused broadcast from reaching the bus: the check must come before the
    // first frame, as a broadcast could not be taken back.
    EXPECT_TRUE(bus.received().empty());
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Refused, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// With no arguments there is no single mistake to name, so the usage comes without the "tq710ctl:
// " prefix of the other errors. It goes to standard error and leaves standard output empty, so a
// script that reads the output does not take it for a result.
TEST(Failure, NoCommandShowsTheUsage) {
    const auto r = RunCtl({});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Usage: tq710ctl [OPTIONS] COMMAND [ARGS]\n")));
    EXPECT_TRUE(r.out.isEmpty());
}
