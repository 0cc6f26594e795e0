// Every command of tq710ctl once against dspsim, with what it prints and the frames the
// emulated bus received. dspsim answers at once; the client's pacing is scaled down.
#include "ctl_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

using ctltest::Bus;
using ctltest::Hex;
using ctltest::HexFrames;
using ctltest::RunCtl;

namespace {

// The blanks in a literal only group the bytes for the reader: three A5, the wire id, A2 for a
// read or A1 for a write, the index, the command, a 00, two length bytes, the data, the check byte
// and AA. Parsing and formatting again drops them, so literals and received frames compare as
// plain text. The parse result is dereferenced at once, so a literal must be valid hex.
std::string Wire(const char* spaced) {
    return Hex(*protocol::FromHex(spaced));
}

// The order is kept, so a comparison with HexFrames checks the sequence of the frames and their
// number as well as their bytes.
std::vector<std::string> Wires(std::initializer_list<const char*> frames) {
    std::vector<std::string> out;
    for (const char* f : frames)
        out.push_back(Wire(f));
    return out;
}

// Text that is not JSON gives a null document, and what is then read from it comes out empty or as
// a default. The tests therefore check the exit code first and print the output when a value is
// not what they expect.
QJsonDocument Json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8());
}

// What a command read, inside the envelope every command's JSON has.
QJsonValue JsonResult(const QString& text) {
    return Json(text).object()[QStringLiteral("result")];
}

// Labels are padded to 16 columns, so the value starts in the same column as that of "current
// preset" and as the preset lines that carry no label.
const QString kIdentification = QStringLiteral("identification  LUMENKORA V2.1.0");

} // namespace

TEST(Command, PortsListsTheGivenPathsAfterTheSystemsPorts) {
    const QString a = QStringLiteral("/dev/pts/lent");
    const QString b = QStringLiteral("/tmp/bus");
    const auto r =
        RunCtl({QStringLiteral("--port"), a, QStringLiteral("--port"), b, QStringLiteral("ports")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Only the end of the output is compared, because the ports before it are those of the machine
    // the test runs on. The given paths keep the order of the command line and need not exist.
    EXPECT_TRUE(
        r.out.endsWith(a + QStringLiteral("  (--port)\n") + b + QStringLiteral("  (--port)\n")))
        << r.out.toStdString();

    const auto j =
        RunCtl({QStringLiteral("--port"), a, QStringLiteral("--json"), QStringLiteral("ports")});
    ASSERT_EQ(j.exitCode, 0) << j.err.toStdString();
    const QJsonArray list = JsonResult(j.out).toArray();
    ASSERT_FALSE(list.isEmpty()) << j.out.toStdString();
    // The given path is again the last entry, whatever the system lists before it.
    EXPECT_EQ(list.last()[QStringLiteral("location")].toString(), a);
    EXPECT_TRUE(list.last()[QStringLiteral("given")].toBool());
}

TEST(Command, InfoReadsIdentificationNamesDeviceDataAndMeters) {
    // The unit has id 5 and nothing answers at the default id, so the run needs --id 5. On the
    // wire the id is one less, hence the 04 in the frames below.
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("5")});
    const auto r = bus.ctl({QStringLiteral("--id"), QStringLiteral("5"), QStringLiteral("info")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The check byte is the XOR of the bytes between the three A5 and itself: 04 ^ A2 ^ A0 = 06
    // for the first frame. The bus keeps the frames of every run, so this comparison must stand
    // before the JSON run, which sends requests of its own.
    EXPECT_EQ(HexFrames(bus.received()),
              Wires({"A5A5A5 04 A2 00 A0 00 0000 06 AA", "A5A5A5 04 A2 00 26 00 0000 80 AA",
                     "A5A5A5 04 A2 00 22 00 0000 84 AA", "A5A5A5 04 A2 00 2B 00 0000 8D AA"}));
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(1), kIdentification);
    EXPECT_EQ(lines.value(2), QStringLiteral("current preset  1 Usr0 Live Music"));
    EXPECT_EQ(lines.value(6), QStringLiteral("                4 Usr3 Club Night"));
    // The emulated temperature is not a fixed number, so only its form is checked; the threshold
    // below is fixed and compared exactly.
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("\ntemperature     \\d+ °C\n"))))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nthreshold       60 °C (index 5)\n")));

    const auto j = bus.ctl({QStringLiteral("--id"), QStringLiteral("5"), QStringLiteral("--json"),
                            QStringLiteral("info")});
    ASSERT_EQ(j.exitCode, 0) << j.err.toStdString();
    const QJsonObject o = JsonResult(j.out).toObject();
    EXPECT_EQ(o[QStringLiteral("id")].toInt(), 5);
    EXPECT_EQ(o[QStringLiteral("presets")].toArray().size(), 8);
    // The array counts from 0 and the slots from 1: element 1 is slot 2. The slot of
    // current_preset below is the device's number, not an array position.
    EXPECT_EQ(o[QStringLiteral("presets")][1][QStringLiteral("name")].toString(),
              QStringLiteral("Speech"));
    EXPECT_EQ(o[QStringLiteral("current_preset")][QStringLiteral("slot")].toInt(), 1);
    EXPECT_EQ(o[QStringLiteral("threshold")][QStringLiteral("celsius")].toInt(), 60);
    EXPECT_EQ(o[QStringLiteral("attenuation_db")].toInt(), 0);
}

TEST(Command, GetPrintsEveryFieldOfTheWorkingGroup) {
    const Bus bus;
    const auto r = bus.ctl({QStringLiteral("get"), QStringLiteral("high")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The request names no channel: index 00 reads the whole working group, and the command prints
    // the channel asked for out of it.
    EXPECT_EQ(HexFrames(bus.received()),
              Wires({"A5A5A5 00 A2 00 A0 00 0000 02 AA", "A5A5A5 00 A2 00 28 00 0000 8A AA"}));
    // Eleven fields of the output's own, four for each of the ten bands.
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    // That makes 51 lines. Trimming first matters, as the newline at the end would otherwise split
    // off an empty 52nd entry.
    EXPECT_EQ(lines.size(), 11 + 4 * 10);
    EXPECT_TRUE(lines.contains(QStringLiteral("high.hpf.freq = 2520 Hz (index 168)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("high.hpf.type = 24db-LR (index 7)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("high.limiter.threshold = -6 dB (index 14)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("high.eq2.type = HS6 (index 3)")));

    const auto j = bus.ctl({QStringLiteral("--json"), QStringLiteral("get")});
    ASSERT_EQ(j.exitCode, 0) << j.err.toStdString();
    const QJsonObject fields = JsonResult(j.out)[QStringLiteral("fields")].toObject();
    EXPECT_EQ(fields[QStringLiteral("low.limiter.threshold")][QStringLiteral("value")].toDouble(),
              -3);
    EXPECT_EQ(fields[QStringLiteral("main.bridge")][QStringLiteral("value")].toString(),
              QStringLiteral("No BTL"));
    // The default of true makes a missing field fail here; with the usual default of false it
    // would pass for an unmuted channel.
    EXPECT_EQ(fields[QStringLiteral("mid.mute")][QStringLiteral("value")].toBool(true), false);
    EXPECT_EQ(fields[QStringLiteral("main.eq2.q")][QStringLiteral("index")].toInt(), 24);
    // The main input has no mute, unlike the outputs, so its field must be absent and not merely
    // false.
    EXPECT_FALSE(fields.contains(QStringLiteral("main.mute")));
}

TEST(Command, PresetListLoadAndSave) {
    // One bus serves all four runs of this test. Each run is a process of its own, so what a later
    // run sees has been kept by the unit, and the frames of all four add up for the comparison at
    // the end.
    const Bus bus;
    const auto list = bus.ctl({QStringLiteral("preset"), QStringLiteral("list")});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_TRUE(
        list.out.startsWith(QStringLiteral("1 Usr0 Live Music  (current)\n2 Usr1 Speech\n")))
        << list.out.toStdString();
    // One line for each of the eight slots, the last one ended by a newline too.
    EXPECT_EQ(list.out.count(QLatin1Char('\n')), 8);

    // Recall: the group read with the slot's number.
    const auto load =
        bus.ctl({QStringLiteral("preset"), QStringLiteral("load"), QStringLiteral("3")});
    ASSERT_EQ(load.exitCode, 0) << load.err.toStdString();

    // Save: the name write is the whole of it; the names are read back.
    const auto save = bus.ctl({QStringLiteral("preset"), QStringLiteral("save"),
                               QStringLiteral("5"), QStringLiteral("  Stage Left ")});
    ASSERT_EQ(save.exitCode, 0) << save.err.toStdString();

    const auto after =
        bus.ctl({QStringLiteral("--json"), QStringLiteral("preset"), QStringLiteral("list")});
    ASSERT_EQ(after.exitCode, 0) << after.err.toStdString();
    const QJsonArray saved = JsonResult(after.out).toArray();
    // Element 4 is slot 5. The name was given with blanks around it and comes back without them;
    // the frame below shows that they are already gone when it is sent.
    EXPECT_EQ(saved[4][QStringLiteral("name")].toString(), QStringLiteral("Stage Left"));
    // Saving made slot 5 the current group.
    EXPECT_TRUE(saved[4][QStringLiteral("current")].toBool());

    // Each run begins with the identification, which is why it appears four times. The name write
    // has length 0014, which is 20: ten characters of "Stage Left" and ten blanks. Its check byte
    // is the XOR of the header, 97, with that of the name, 5F, which gives C8; the ten filling
    // blanks cancel out in pairs.
    EXPECT_EQ(HexFrames(bus.received()),
              Wires({// list
                     "A5A5A5 00 A2 00 A0 00 0000 02 AA", "A5A5A5 00 A2 00 26 00 0000 84 AA",
                     "A5A5A5 00 A2 00 22 00 0000 80 AA",
                     // load 3
                     "A5A5A5 00 A2 00 A0 00 0000 02 AA", "A5A5A5 00 A2 03 28 00 0000 89 AA",
                     // save 5 "Stage Left", filled with blanks
                     "A5A5A5 00 A2 00 A0 00 0000 02 AA",
                     "A5A5A5 00 A1 05 27 00 0014  5374616765204C656674 20202020202020202020  C8 AA",
                     "A5A5A5 00 A2 00 26 00 0000 84 AA",
                     // list --json
                     "A5A5A5 00 A2 00 A0 00 0000 02 AA", "A5A5A5 00 A2 00 26 00 0000 84 AA",
                     "A5A5A5 00 A2 00 22 00 0000 80 AA"}));
}

TEST(Command, PresetLoadRecallsTheStoredGroup) {
    const Bus bus;
    // The load and the get are separate processes, so the gain read next comes from the unit's
    // working group and not from anything the client remembered.
    ASSERT_EQ(
        bus.ctl({QStringLiteral("preset"), QStringLiteral("load"), QStringLiteral("3")}).exitCode,
        0);
    // Preset 3, "Background", runs the Main input at -10 dB.
    const auto r = bus.ctl({QStringLiteral("get"), QStringLiteral("main")});
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("main.gain = -10 dB (index 250)\n")))
        << r.out.toStdString();
    const auto list = bus.ctl({QStringLiteral("preset"), QStringLiteral("list")});
    EXPECT_TRUE(list.out.contains(QStringLiteral("3 Usr2 Background  (current)\n")))
        << list.out.toStdString();
}

TEST(Command, SetIdProbesTheNewIdWritesTheSystemBlockAndReadsItBackThere) {
    // The unit starts with the default id 1. The new id 12 goes out as wire id 0B in the probes,
    // but as 0C, the id itself, inside the system block.
    const Bus bus;
    const auto r =
        bus.ctl({QStringLiteral("set-id"), QStringLiteral("12"), QStringLiteral("--yes")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The whole output is compared, and with --yes there is no question to answer before it.
    EXPECT_EQ(r.out, QStringLiteral("device on %1 now has id 12 (was 1)\n").arg(bus.port()));
    // The device-wide bytes as read (current group 1, threshold index 5) with id 12 in byte 3,
    // to the old id; the three probes and the read-back to the new one.
    EXPECT_EQ(HexFrames(bus.received()),
              Wires({"A5A5A5 00 A2 00 A0 00 0000 02 AA", "A5A5A5 00 A2 00 22 00 0000 80 AA",
                     "A5A5A5 0B A2 00 2B 00 0000 82 AA", "A5A5A5 0B A2 00 2B 00 0000 82 AA",
                     "A5A5A5 0B A2 00 2B 00 0000 82 AA",
                     "A5A5A5 00 A1 00 21 00 0008  01 00 00 0C 00 00 00 05  80 AA",
                     "A5A5A5 0B A2 00 22 00 0000 8B AA"}));
    // A further run at id 12 shows that the unit now listens there, apart from the read-back the
    // command itself did.
    EXPECT_EQ(
        bus.ctl({QStringLiteral("--id"), QStringLiteral("12"), QStringLiteral("meter")}).exitCode,
        0);
}

TEST(Command, SetIdAsksAndANoChangesNothing) {
    const Bus bus;
    // The "n" answers the prompt, as --yes is not given. Exit status 3 keeps a refusal by the user
    // apart from a failure, which is 1.
    const auto r = bus.ctl({QStringLiteral("set-id"), QStringLiteral("12")}, 0.05, "n\n");
    EXPECT_EQ(r.exitCode, 3) << "declined";
    EXPECT_TRUE(r.err.startsWith(
        QStringLiteral("Give the device id 1 on %1 the id 12? [y/N]").arg(bus.port())))
        << r.err.toStdString();
    // Reads may have gone out before the question, so the frames are searched for the system block
    // alone, the one command that would change the id.
    for (const auto& f : bus.received())
        EXPECT_NE(f[protocol::kOffCommand], protocol::CmdSystemBlock) << Hex(f);
    EXPECT_EQ(bus.ctl({QStringLiteral("meter")}).exitCode, 0); // still id 1
}

TEST(Command, SetIdRefusesAnIdThatAnswers) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1,7")});
    const auto r =
        bus.ctl({QStringLiteral("set-id"), QStringLiteral("7"), QStringLiteral("--yes")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: id 7 is already in use on %1; nothing was changed\n")
                         .arg(bus.port()));
    // The first probe is answered, which settles the matter: one probe goes out here, against
    // three for an id that stays silent. No system block follows.
    EXPECT_EQ(HexFrames(bus.received()),
              Wires({"A5A5A5 00 A2 00 A0 00 0000 02 AA", "A5A5A5 00 A2 00 22 00 0000 80 AA",
                     "A5A5A5 06 A2 00 2B 00 0000 8F AA"}));
}

// A lost or spoilt reply to a probe of the new id must not pass for a free id: the unit
// would be renumbered onto a device that answers to it.
TEST(Command, SetIdRefusesAnIdInUseWhenAProbesReplyIsLostOrSpoilt) {
    // The bus is built inside the loop, so the count of replies starts again for each fault and
    // the third reply is the first probe's both times.
    for (const char* fault : {"--drop-every", "--corrupt-every"}) {
        SCOPED_TRACE(fault);
        // Replies 1 and 2 are the identification and the device-wide data; reply 3 is the
        // first probe's.
        const Bus bus({QStringLiteral("--ids"), QStringLiteral("1,7"), QLatin1String(fault),
                       QStringLiteral("3")});
        // The answer to the second probe is the fourth reply, which the fault leaves whole. The
        // refusal thus depends on the client probing again after a missing or spoilt reply.
        const auto r =
            bus.ctl({QStringLiteral("set-id"), QStringLiteral("7"), QStringLiteral("--yes")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  QStringLiteral("tq710ctl: id 7 is already in use on %1; nothing was changed\n")
                      .arg(bus.port()));
        // The message promises that nothing was changed; the frames have to bear it out.
        for (const auto& f : bus.received())
            EXPECT_NE(f[protocol::kOffCommand], protocol::CmdSystemBlock) << Hex(f);
    }
}

// Two devices already on the new id answer its probes at once, and only spoilt bytes come
// back: no whole frame says whether the id is taken, so it is not taken for free.
TEST(Command, SetIdRefusesAnIdWhoseProbesBringOnlySpoiltBytes) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1,7"), QStringLiteral("--cut-id"),
                   QStringLiteral("7")});
    const auto r =
        bus.ctl({QStringLiteral("set-id"), QStringLiteral("7"), QStringLiteral("--yes")});
    EXPECT_EQ(r.exitCode, 1);
    // This message differs from the one for an id in use, because no whole reply proves that a
    // device is there. The outcome is the same refusal with exit status 1.
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: cannot tell whether id 7 is free on %1: its probes "
                                    "brought spoilt bytes; nothing was changed\n")
                         .arg(bus.port()));
    // The identification, the device-wide data, the three probes; no system block.
    EXPECT_EQ(HexFrames(bus.received()),
              Wires({"A5A5A5 00 A2 00 A0 00 0000 02 AA", "A5A5A5 00 A2 00 22 00 0000 80 AA",
                     "A5A5A5 06 A2 00 2B 00 0000 8F AA", "A5A5A5 06 A2 00 2B 00 0000 8F AA",
                     "A5A5A5 06 A2 00 2B 00 0000 8F AA"}));
    EXPECT_EQ(bus.ctl({QStringLiteral("meter")}).exitCode, 0); // still id 1
}

TEST(Command, ThresholdWritesTheSystemBlockWithItsIndex) {
    const Bus bus;
    const auto r = bus.ctl({QStringLiteral("threshold"), QStringLiteral("50")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("threshold = 50 °C (index 10)\n"));
    // The system block is written as a whole and holds the unit's id in byte 3 and the current
    // group in byte 0, so it has to be read first: a block without those values would renumber the
    // unit. Only the last byte changes, from 05 to 0A, the index of 50 °C. The read after the
    // write fetches what the unit then holds.
    EXPECT_EQ(HexFrames(bus.received()),
              Wires({"A5A5A5 00 A2 00 A0 00 0000 02 AA", "A5A5A5 00 A2 00 22 00 0000 80 AA",
                     "A5A5A5 00 A1 00 21 00 0008  01 00 00 01 00 00 00 0A  82 AA",
                     "A5A5A5 00 A2 00 22 00 0000 80 AA"}));
}

TEST(Command, MeterReadsOnce) {
    const Bus bus;
    const auto r = bus.ctl({QStringLiteral("meter")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The temperature may also print as >=70 or <=10 at the ends of the range, so the pattern
    // admits both besides a plain number.
    EXPECT_TRUE(r.out.contains(QRegularExpression(
        QStringLiteral("^temperature (\\d+|>=70|<=10) °C  attenuation 0 dB\n$"))))
        << r.out.toStdString();
    EXPECT_EQ(HexFrames(bus.received()),
              Wires({"A5A5A5 00 A2 00 A0 00 0000 02 AA", "A5A5A5 00 A2 00 2B 00 0000 89 AA"}));
}

// One JSON object a line until interrupted; the interrupt ends it with success.
TEST(Command, MeterWatchReadsUntilInterrupted) {
    const Bus bus;
    // The command does not end by itself, so it is started directly and can be sent a signal while
    // it runs. The time scale of 0.05 cuts the client's waits to a twentieth.
    QProcess p;
    p.setProgram(QStringLiteral(TQ710CTL_PATH));
    p.setArguments({QStringLiteral("--port"), bus.port(), QStringLiteral("--time-scale"),
                    QStringLiteral("0.05"), QStringLiteral("--json"), QStringLiteral("meter"),
                    QStringLiteral("--watch")});
    p.start();
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    // The loop ends at three lines, or when nothing arrives for 10 seconds or the process ends;
    // the assertion after it tells these apart.
    while (out.count('\n') < 3 && p.waitForReadyRead(10000))
        out += p.readAllStandardOutput();
    ASSERT_GE(out.count('\n'), 3) << out.toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    // A process killed by the signal itself would report CrashExit, so this shows that the tool
    // caught SIGINT and left in its own way.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // Lines printed between the last read and the exit are still in the pipe and must be counted
    // as well.
    out += p.readAllStandardOutput();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // Each line has to parse by itself, the last one too, so the interrupt may not cut a line
    // short.
    for (const QByteArray& line : lines) {
        EXPECT_EQ(QJsonDocument::fromJson(line).object()[QStringLiteral("command")].toString(),
                  QStringLiteral("meter"))
            << line.toStdString();
        EXPECT_TRUE(
            QJsonDocument::fromJson(line).object()[QStringLiteral("result")].toObject().contains(
                QStringLiteral("temperature")))
            << line.toStdString();
    }
    // Each match adds one. The identification is left out by comparing the whole frame, and the
    // total must equal the number of lines: no reading is asked for without being printed.
    std::size_t meters = 0;
    for (const auto& f : bus.received())
        meters += Hex(f) == Wire("A5A5A5 00 A2 00 2B 00 0000 89 AA");
    EXPECT_EQ(meters, static_cast<std::size_t>(lines.size()));
}

TEST(Command, SearchFindsTheIdsThatAnswerTheirProbe) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("1,5,10")});
    const auto r = bus.ctl({QStringLiteral("search"), QStringLiteral("--quick")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The ids are printed as the user gives them, one more than on the wire: wire ids 0, 4 and 9
    // answered.
    EXPECT_EQ(r.out, QStringLiteral("1\n5\n10\n"));
    // Meter requests to wire ids 0 to 10, in order, and nothing else.
    EXPECT_EQ(HexFrames(bus.received()),
              Wires({"A5A5A5 00 A2 00 2B 00 0000 89 AA", "A5A5A5 01 A2 00 2B 00 0000 88 AA",
                     "A5A5A5 02 A2 00 2B 00 0000 8B AA", "A5A5A5 03 A2 00 2B 00 0000 8A AA",
                     "A5A5A5 04 A2 00 2B 00 0000 8D AA", "A5A5A5 05 A2 00 2B 00 0000 8C AA",
                     "A5A5A5 06 A2 00 2B 00 0000 8F AA", "A5A5A5 07 A2 00 2B 00 0000 8E AA",
                     "A5A5A5 08 A2 00 2B 00 0000 81 AA", "A5A5A5 09 A2 00 2B 00 0000 80 AA",
                     "A5A5A5 0A A2 00 2B 00 0000 83 AA"}));
    // Progress goes to standard error, a line at a time when that is no terminal.
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("search: 11/11\n"))) << r.err.toStdString();

    const auto j = bus.ctl({QStringLiteral("--json"), QStringLiteral("--quiet"),
                            QStringLiteral("search"), QStringLiteral("--quick")});
    ASSERT_EQ(j.exitCode, 0) << j.err.toStdString();
    // The inner parentheses keep the commas of the braced list from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ(JsonResult(j.out)[QStringLiteral("ids")].toArray(), (QJsonArray{1, 5, 10}));
    EXPECT_TRUE(j.err.isEmpty()) << j.err.toStdString();
}

// Every command with a JSON form prints one shape: the command, the port and the device it
// talked to (null where it has none) and what it read under "result".
TEST(Command, EveryJsonCommandPrintsTheOneEnvelope) {
    // The flags say which parts of the envelope must be filled. A search and a status speak to the
    // port but to no single device, so their id is null; ports needs neither.
    struct Case {
        QStringList args;
        const char* command;
        bool port;  // talks to the bus's port
        bool id;    // and to the device of --id
        bool array; // its result is a list
    };
    const Case cases[] = {
        {{QStringLiteral("ports")}, "ports", false, false, true},
        {{QStringLiteral("search"), QStringLiteral("--quick")}, "search", true, false, false},
        {{QStringLiteral("info")}, "info", true, true, false},
        {{QStringLiteral("get")}, "get", true, true, false},
        {{QStringLiteral("get"), QStringLiteral("low")}, "get", true, true, false},
        {{QStringLiteral("meter")}, "meter", true, true, false},
        {{QStringLiteral("preset"), QStringLiteral("list")}, "preset list", true, true, true},
        {{QStringLiteral("status")}, "status", true, false, true},
    };
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("5")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // Every case is given the port and --id 5, even those that make no use of them, so a null
        // in the envelope comes from the command and not from a missing option.
        const auto r = bus.ctl(QStringList{QStringLiteral("--id"), QStringLiteral("5"),
                                           QStringLiteral("--json"), QStringLiteral("--quiet")} +
                               c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
        ASSERT_TRUE(doc.isObject()) << r.out.toStdString();
        const QJsonObject o = doc.object();
        // keys() returns the names sorted, so this list is alphabetical and also rules out any
        // further key.
        EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("command"), QStringLiteral("id"),
                                         QStringLiteral("port"), QStringLiteral("result")}));
        EXPECT_EQ(o[QStringLiteral("command")].toString(), QLatin1String(c.command));
        // A missing key would read as Undefined, which is not equal to Null, so the command must
        // print the null itself.
        EXPECT_EQ(o[QStringLiteral("port")],
                  c.port ? QJsonValue(bus.port()) : QJsonValue(QJsonValue::Null));
        EXPECT_EQ(o[QStringLiteral("id")], c.id ? QJsonValue(5) : QJsonValue(QJsonValue::Null));
        EXPECT_EQ(o[QStringLiteral("result")].isArray(), c.array);
        EXPECT_EQ(o[QStringLiteral("result")].isObject(), !c.array);
    }
}

TEST(Command, HelpForTheToolAndForEachCommand) {
    const auto r = RunCtl({QStringLiteral("--help")});
    ASSERT_EQ(r.exitCode, 0);
    // The two leading blanks and the blank or newline behind each entry make it match as a whole
    // synopsis, not as the start of a longer one or a word within a description.
    for (const char* c :
         {"ports", "search [--quick]", "info", "get [CHANNEL]", "set ASSIGNMENT...",
          "preset list | preset load N | preset save N NAME", "pull FILE.datdsp",
          "push FILE.datdsp", "backup FILE.datgrp", "restore FILE.datgrp", "set-id N [--yes]",
          "threshold DEGREES", "meter [--watch]",
          "import-filters CHANNEL FILE [--rate HZ] [--apo-channel NAME] [--dry-run]",
          "export-filters CHANNEL [FILE]", "status [--ids LIST | --site FILE]",
          "watch [--ids LIST | --site FILE] [--interval S]"})
        EXPECT_TRUE(r.out.contains(QStringLiteral("\n  ") + QLatin1String(c) + QLatin1Char(' ')) ||
                    r.out.contains(QStringLiteral("\n  ") + QLatin1String(c) + QLatin1Char('\n')))
            << c;
    // The option works, and the tests here use it, but the help does not mention it.
    EXPECT_FALSE(r.out.contains(QStringLiteral("time-scale")));
    for (const char* code : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  130  "})
        EXPECT_TRUE(r.out.contains(QLatin1String(code))) << "exit status" << code;

    // The help of a single command needs neither a port nor the arguments the command otherwise
    // requires.
    const auto set = RunCtl({QStringLiteral("set"), QStringLiteral("--help")});
    ASSERT_EQ(set.exitCode, 0);
    EXPECT_TRUE(
        set.out.startsWith(QStringLiteral("Usage: tq710ctl [OPTIONS] set ASSIGNMENT...\n")));
    EXPECT_TRUE(
        set.out.contains(QStringLiteral("\n  CHANNEL.eqN.q             0.267 to 92.302\n")));

    const auto import = RunCtl({QStringLiteral("import-filters"), QStringLiteral("--help")});
    ASSERT_EQ(import.exitCode, 0);
    EXPECT_TRUE(import.out.startsWith(
        QStringLiteral("Usage: tq710ctl [OPTIONS] import-filters CHANNEL FILE [--rate HZ] "
                       "[--apo-channel NAME] [--dry-run]\n")));
    // The help of a command with options of its own lists them under a heading.
    EXPECT_TRUE(import.out.contains(QStringLiteral("\nOptions:\n  --rate HZ ")))
        << import.out.toStdString();
}
