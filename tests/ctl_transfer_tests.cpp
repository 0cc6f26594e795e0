// Preset files through tq710ctl and dspsim: all twenty stored groups from one device into
// another, the working group out and in again, one backup at the real pace of the bus, and
// transfers that lose or spoil a reply, which write no file.
#include "ctl_process.h"

#include "device/device.h"
#include "model/block_map.h"
#include "model/defaults.h"
#include "presets/preset_file.h"
#include "protocol/checksum.h"
#include "protocol/device_timing.h"
#include "protocol/reply_frame.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <string_view>

using ctltest::Bus;
using ctltest::Bytes;
using ctltest::Hex;
using ctltest::TracedFrame;
using ctltest::WriteFile;

namespace {

const QStringList kFactory = {QStringLiteral("--state"), QStringLiteral("factory")};

std::string ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The all-groups file of the emulator's demonstration unit with id 1, made from its
// groups as a device reports them.
std::string DemoAllGroupsFile() {
    const device::Device demo = device::MakeDemoDevice(1);
    std::vector<std::string> records;
    for (int k = 1; k <= model::kGroupCount; ++k)
        records.push_back(presets::RecordOfFrame(
            protocol::BuildReplyFrame(0, static_cast<std::uint8_t>(k), protocol::CmdStoredGroup, 0,
                                      demo.storedGroup(k).bytes)));
    return presets::WriteAllGroupsFile(records);
}

// The demonstration unit's twenty groups, each with one byte changed: a file that differs
// from what such a unit holds.
std::string ChangedAllGroupsFile() {
    const device::Device demo = device::MakeDemoDevice(1);
    std::vector<std::string> records;
    for (int k = 1; k <= model::kGroupCount; ++k) {
        model::GroupImage g = demo.storedGroup(k);
        g.bytes[static_cast<std::size_t>(k)] ^= 0x5A;
        records.push_back(presets::RecordOfFrame(protocol::BuildReplyFrame(
            0, static_cast<std::uint8_t>(k), protocol::CmdStoredGroup, 0, g.bytes)));
    }
    return presets::WriteAllGroupsFile(records);
}

int CountWrites(const std::vector<Bytes>& frames, std::uint8_t command) {
    int n = 0;
    for (const Bytes& f : frames)
        n += f.size() > protocol::kOffCommand && f[protocol::kOffKind] == protocol::kKindWrite &&
             f[protocol::kOffCommand] == command;
    return n;
}

bool IsRead(const Bytes& f, std::uint8_t command) {
    return f.size() == protocol::kFrameOverhead && f[protocol::kOffKind] == protocol::kKindRead &&
           f[protocol::kOffCommand] == command;
}

// The intervals of the client's pacing at the tests' time scale, as tq710ctl computes them.
constexpr double kScale = 0.05;
int Scaled(int ms) {
    return static_cast<int>(ms * kScale);
}

// The frames of the trace that `pick` takes, with their times.
std::vector<double> TimesOf(const std::vector<TracedFrame>& frames,
                            const std::function<bool(const Bytes&)>& pick) {
    std::vector<double> at;
    for (const TracedFrame& f : frames)
        if (pick(f.bytes))
            at.push_back(f.ms);
    return at;
}

// Frames `at` go out at least `ms` apart. The span from the first to the last is held to the
// sum of the intervals, which a late wake-up of the emulator cannot shorten; no single
// interval may be less than half of its own.
void ExpectApart(const std::vector<double>& at, double ms, std::size_t count) {
    ASSERT_EQ(at.size(), count);
    EXPECT_GE(at.back() - at.front(), ms * static_cast<double>(count - 1) - 5)
        << "from " << at.front() << " to " << at.back();
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], ms / 2) << "frame " << i << " at " << at[i];
}

} // namespace

TEST(Transfer, BackupThenRestoreIntoAnotherDeviceLeavesTheTwentyGroupsAlike) {
    const Bus demo;
    const Bus factory(kFactory);
    const QString saved = demo.file(QStringLiteral("demo.datgrp"));
    const auto backup = demo.ctl({QStringLiteral("backup"), saved});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    const std::string file = ReadFile(saved);
    ASSERT_EQ(file, DemoAllGroupsFile());
    // Stored groups 1 to 20 were asked for in order, after the identification.
    const std::vector<Bytes> asked = demo.received();
    ASSERT_EQ(asked.size(), 21u);
    for (std::size_t k = 1; k <= 20; ++k) {
        EXPECT_TRUE(IsRead(asked[k], protocol::CmdStoredGroup)) << Hex(asked[k]);
        EXPECT_EQ(asked[k][protocol::kOffIndex], k);
    }

    // The factory unit holds other groups until the restore.
    const presets::AllGroupsFile records = presets::ReadAllGroupsFile(file);
    ASSERT_EQ(records.status, presets::ReadStatus::Good);
    model::GroupImage factoryGroup;
    model::Init_value(factoryGroup);
    ASSERT_NE(presets::RecordGroup(records.records[0]), factoryGroup.bytes);

    const auto restore = factory.ctl({QStringLiteral("restore"), saved});
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    const std::vector<Bytes> written = factory.received();
    // Identification, the twenty writes, the names, and the twenty groups read back.
    ASSERT_EQ(written.size(), 42u);
    for (std::size_t k = 1; k <= 20; ++k) {
        const Bytes& f = written[k];
        SCOPED_TRACE(k);
        ASSERT_EQ(f.size(), protocol::kFrameOverhead + protocol::kGroupPayload);
        EXPECT_EQ(
            Hex(std::span(f).first(protocol::kHeadSize)),
            Hex(Bytes{0xA5, 0xA5, 0xA5, 0x00, protocol::kKindWrite, static_cast<std::uint8_t>(k),
                      protocol::CmdStoredGroup, 0x00, 0x02, 0x80}));
        EXPECT_TRUE(protocol::FrameIsSound(f));
        const auto group = presets::RecordGroup(records.records[k - 1]);
        EXPECT_TRUE(std::equal(group.begin(), group.end(), f.begin() + protocol::kOffPayload));
    }
    EXPECT_TRUE(IsRead(written[21], protocol::CmdPresetNames)) << Hex(written[21]);
    for (std::size_t k = 1; k <= 20; ++k) {
        EXPECT_TRUE(IsRead(written[21 + k], protocol::CmdStoredGroup)) << Hex(written[21 + k]);
        EXPECT_EQ(written[21 + k][protocol::kOffIndex], k);
    }
    EXPECT_TRUE(restore.out.endsWith(QStringLiteral("and read back alike\n")))
        << restore.out.toStdString();

    const QString again = factory.file(QStringLiteral("factory.datgrp"));
    ASSERT_EQ(factory.ctl({QStringLiteral("--quiet"), QStringLiteral("backup"), again}).exitCode,
              0);
    EXPECT_EQ(ReadFile(again), file);
}

TEST(Transfer, PushThenPullGivesTheSameFile) {
    std::mt19937 rng(710);
    std::uniform_int_distribution<int> byte(0, 255);
    std::array<std::uint8_t, model::kImageSize> group{};
    for (auto& b : group)
        b = static_cast<std::uint8_t>(byte(rng));
    const std::string file = presets::WriteOneGroupFile(
        presets::RecordOfFrame(protocol::BuildReplyFrame(0, 0, protocol::CmdGroup, 0, group)));

    const Bus bus(kFactory);
    const QString pushed = bus.file(QStringLiteral("in.datdsp"));
    ASSERT_TRUE(WriteFile(pushed, file));
    const auto push = bus.ctl({QStringLiteral("push"), pushed});
    ASSERT_EQ(push.exitCode, 0) << push.err.toStdString();
    const QString pulled = bus.file(QStringLiteral("out.datdsp"));
    const auto pull = bus.ctl({QStringLiteral("pull"), pulled});
    ASSERT_EQ(pull.exitCode, 0) << pull.err.toStdString();
    EXPECT_EQ(ReadFile(pulled), file);

    // push: identification, the group write, the read-back; pull: identification, the read.
    const std::vector<Bytes> f = bus.received();
    ASSERT_EQ(f.size(), 5u);
    EXPECT_TRUE(IsRead(f[0], protocol::CmdVersion));
    EXPECT_EQ(Hex(std::span(f[1]).first(protocol::kHeadSize)),
              Hex(Bytes{0xA5, 0xA5, 0xA5, 0x00, protocol::kKindWrite, 0x00, protocol::CmdGroup,
                        0x00, 0x02, 0x80}));
    EXPECT_TRUE(protocol::FrameIsSound(f[1]));
    EXPECT_TRUE(std::equal(group.begin(), group.end(), f[1].begin() + protocol::kOffPayload));
    EXPECT_TRUE(IsRead(f[2], protocol::CmdGroup));
    EXPECT_TRUE(IsRead(f[3], protocol::CmdVersion));
    EXPECT_TRUE(IsRead(f[4], protocol::CmdGroup));
}

// A switch byte of 2 is on and a polarity byte of 2 is "-", as the window shows them: what
// get prints and what its JSON says must be what the window's strip shows of the same group.
TEST(Transfer, GetReadsSwitchAndPolarityBytesAsTheWindowShowsThem) {
    model::GroupImage image;
    model::Init_value(image);
    const auto strip = [&](int channel, int offset, std::uint8_t v) {
        image.setByte(model::StripBlock(channel), offset, v);
    };
    strip(model::High, model::strip::Mute, 2);
    strip(model::Mid, model::strip::Mute, 1);
    strip(model::Low, model::strip::Mute, 0);
    strip(model::Main, model::strip::Polarity, 2);
    strip(model::High, model::strip::Polarity, 1);
    strip(model::Mid, model::strip::Polarity, 0);
    strip(model::Low, model::strip::Recoup, 2);
    const std::string file = presets::WriteOneGroupFile(presets::RecordOfFrame(
        protocol::BuildReplyFrame(0, 0, protocol::CmdGroup, 0, image.bytes)));

    const Bus bus(kFactory);
    const QString pushed = bus.file(QStringLiteral("switches.datdsp"));
    ASSERT_TRUE(WriteFile(pushed, file));
    ASSERT_EQ(bus.ctl({QStringLiteral("push"), pushed}).exitCode, 0);

    const auto text = bus.ctl({QStringLiteral("get")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    const auto json = bus.ctl({QStringLiteral("--json"), QStringLiteral("get")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject fields = QJsonDocument::fromJson(json.out.toUtf8())
                                   .object()[QStringLiteral("result")][QStringLiteral("fields")]
                                   .toObject();

    struct Case {
        const char* field;
        const char* line;
        QJsonValue value;
    };
    const Case cases[] = {
        {"high.mute", "high.mute = on (index 2)", true},
        {"mid.mute", "mid.mute = on (index 1)", true},
        {"low.mute", "low.mute = off (index 0)", false},
        {"main.polarity", "main.polarity = - (index 2)", QStringLiteral("-")},
        {"high.polarity", "high.polarity = - (index 1)", QStringLiteral("-")},
        {"mid.polarity", "mid.polarity = + (index 0)", QStringLiteral("+")},
        {"low.recoup", "low.recoup = on (index 2)", true},
    };
    const QStringList lines = text.out.split(QLatin1Char('\n'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_TRUE(lines.contains(QLatin1String(c.line))) << text.out.toStdString();
        const QJsonObject f = fields[QLatin1String(c.field)].toObject();
        EXPECT_EQ(f[QStringLiteral("value")], c.value);
        EXPECT_EQ(f[QStringLiteral("text")].toString(),
                  QString::fromLatin1(c.line).section(QLatin1Char(' '), 2, 2));
    }
}

// The one run at the pace of the bus: dspsim sends at 9600 baud, the reads go 980 ms apart.
TEST(Transfer, BackupAtTheRealPaceOfTheBus) {
    const Bus bus({}, true);
    const QString saved = bus.file(QStringLiteral("paced.datgrp"));
    const auto r = bus.ctl({QStringLiteral("backup"), saved}, 0);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(ReadFile(saved), DemoAllGroupsFile());
    std::vector<double> reads;
    for (const TracedFrame& f : bus.receivedAt())
        if (IsRead(f.bytes, protocol::CmdStoredGroup))
            reads.push_back(f.ms);
    ExpectApart(reads, protocol::pacing::kStoredGroupReadMs, 20);
}

struct TransferFault {
    const char* name;
    QStringList simOptions;
    const char* message; // after "tq710ctl: "
    int groupsAsked;     // stored group reads that went out
};

void PrintTo(const TransferFault& c, std::ostream* os) {
    *os << c.name;
}

// Replies are counted over the bus from 1, the identification's first.
const TransferFault kTransferFaults[] = {
    {"lost",
     {QStringLiteral("--drop-every"), QStringLiteral("5")},
     "no reply from id 1 on %1 (stored group 4); no file written",
     4},
    {"spoilt",
     {QStringLiteral("--corrupt-every"), QStringLiteral("3")},
     "stray reply instead of the stored group 2 from id 1 on %1: A5 A5 A5 00 52 02 29 00 02 80 "
     "...; no file written",
     2},
};

class BackupStops : public testing::TestWithParam<TransferFault> {};

TEST_P(BackupStops, AtTheFirstBadReplyAndLeavesTheFileAsItWas) {
    const TransferFault& c = GetParam();
    const Bus bus(c.simOptions);
    const QString saved = bus.file(QStringLiteral("kept.datgrp"));
    ASSERT_TRUE(WriteFile(saved, "an earlier backup"));
    const auto r = bus.ctl({QStringLiteral("backup"), saved});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("tq710ctl: ") +
                               QString::fromLatin1(c.message).arg(bus.port()) +
                               QStringLiteral("\n")))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(ReadFile(saved), "an earlier backup");
    int asked = 0;
    for (const Bytes& f : bus.received())
        asked += IsRead(f, protocol::CmdStoredGroup);
    EXPECT_EQ(asked, c.groupsAsked);
}

INSTANTIATE_TEST_SUITE_P(Faults, BackupStops, testing::ValuesIn(kTransferFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The device acknowledges no write: a restore reads every group back and names the ones the
// unit does not hold as the file has them.
TEST(Transfer, RestoreReadsBackAndNamesTheGroupsTheUnitDidNotTake) {
    const Bus bus({QStringLiteral("--ignore-writes")});
    const QString file = bus.file(QStringLiteral("changed.datgrp"));
    ASSERT_TRUE(WriteFile(file, ChangedAllGroupsFile()));
    const auto r = bus.ctl({QStringLiteral("--quiet"), QStringLiteral("restore"), file});
    EXPECT_EQ(r.exitCode, 1);
    QStringList all;
    for (int k = 1; k <= model::kGroupCount; ++k)
        all << QString::number(k);
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: id 1 on %1 after writing %2: groups %3 differ from "
                                    "the file\n")
                         .arg(bus.port(), file, all.join(QStringLiteral(", "))));
    EXPECT_TRUE(r.out.isEmpty());
    int reads = 0;
    for (const Bytes& f : bus.received())
        reads += IsRead(f, protocol::CmdStoredGroup);
    EXPECT_EQ(reads, model::kGroupCount);

    // A unit that takes the writes holds the file: the same restore succeeds.
    const Bus good;
    const auto ok = good.ctl({QStringLiteral("--quiet"), QStringLiteral("restore"), file});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
}

// A target that cannot be written is found before the device is asked for anything.
TEST(Transfer, AnUnwritableTargetEndsBeforeTheFirstRequest) {
    const Bus bus;
    for (const QString& target :
         {QStringLiteral("/no/such/dir/x.datgrp"), QStringLiteral("/no/such/dir/x.datdsp")}) {
        SCOPED_TRACE(target.toStdString());
        const bool all = target.endsWith(QStringLiteral("datgrp"));
        const auto r = bus.ctl({QString::fromLatin1(all ? "backup" : "pull"), target});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("tq710ctl: %1: cannot write it").arg(target)))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(QStringLiteral("; nothing was read\n"))) << r.err.toStdString();
    }
    EXPECT_TRUE(bus.received().empty());
}

// Ctrl+C in a transfer: how far it got, on standard error, and exit status 130.
TEST(Transfer, CtrlCSaysHowFarItGot) {
    struct Case {
        const char* command;
        const char* progress; // the line after which Ctrl+C comes
        const char* said;     // what standard error then ends with: %1 the groups done, %2 the file
    };
    const Case cases[] = {
        {"restore", "restore: 3/20",
         "tq710ctl: interrupted after group %1 of 20: the unit holds groups 1\u2013%1 from the "
         "file\n"},
        {"backup", "backup: 3/20",
         "tq710ctl: interrupted after group %1 of 20; no file was "
         "written\n"},
        {"push", "push: 3/20",
         "tq710ctl: interrupted while the unit took the group: it holds the "
         "working group of %2, not read back\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Bus bus;
        const bool all = std::string_view(c.command) != "push";
        const QString file = bus.file(QString::fromLatin1(all ? "f.datgrp" : "f.datdsp"));
        if (std::string_view(c.command) == "restore") {
            ASSERT_TRUE(WriteFile(file, DemoAllGroupsFile()));
        }
        if (std::string_view(c.command) == "push") {
            ASSERT_TRUE(WriteFile(
                file, presets::WriteOneGroupFile(presets::RecordOfFrame(protocol::BuildReplyFrame(
                          0, 0, protocol::CmdGroup, 0, device::MakeDemoDevice(1).working.bytes)))));
        }
        QProcess p;
        p.setProgram(QStringLiteral(TQ710CTL_PATH));
        p.setArguments({QStringLiteral("--port"), bus.port(), QStringLiteral("--time-scale"),
                        QStringLiteral("0.2"), QString::fromLatin1(c.command), file});
        p.setReadChannel(QProcess::StandardError);
        p.start();
        ASSERT_TRUE(p.waitForStarted(5000));
        QByteArray err;
        while (!err.contains(c.progress) && p.waitForReadyRead(10000))
            err += p.readAllStandardError();
        ASSERT_TRUE(err.contains(c.progress)) << err.toStdString();
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        ASSERT_TRUE(p.waitForFinished(10000));
        err += p.readAllStandardError();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 130);
        // As many groups as the unit took, by the emulator's own record.
        const std::vector<Bytes> received = bus.received();
        const int taken =
            CountWrites(received, all ? protocol::CmdStoredGroup : protocol::CmdGroup);
        const int read =
            static_cast<int>(std::count_if(received.begin(), received.end(), [](const Bytes& f) {
                return IsRead(f, protocol::CmdStoredGroup);
            }));
        const int done = std::string_view(c.command) == "backup" ? read : taken;
        // push writes its one group first and then waits for the unit to take it.
        EXPECT_GE(done, all ? 3 : 1);
        EXPECT_LT(done, all ? model::kGroupCount : 2);
        EXPECT_TRUE(QString::fromUtf8(err).endsWith(
            QString::fromUtf8(c.said)
                .replace(QStringLiteral("%1"), QString::number(done))
                .replace(QStringLiteral("%2"), file)))
            << err.toStdString();
        EXPECT_FALSE(QFile::exists(std::string_view(c.command) == "backup" ? file : QString()));
    }
}

// The bus sees the window's pace, at the tests' scale: stored groups read 980 ms and written
// 1500 ms apart, the names read after the last write's interval and the delay, block writes
// one pump tick apart.
TEST(Transfer, TheTraceShowsThePaceOfEveryKindOfRequest) {
    const Bus bus;
    const auto storedRead = [](const Bytes& f) { return IsRead(f, protocol::CmdStoredGroup); };
    const auto storedWrite = [](const Bytes& f) {
        return f.size() > protocol::kOffCommand && f[protocol::kOffKind] == protocol::kKindWrite &&
               f[protocol::kOffCommand] == protocol::CmdStoredGroup;
    };
    const QString saved = bus.file(QStringLiteral("paced.datgrp"));
    ASSERT_EQ(
        bus.ctl({QStringLiteral("--quiet"), QStringLiteral("backup"), saved}, kScale).exitCode, 0);
    {
        SCOPED_TRACE("backup");
        ExpectApart(TimesOf(bus.receivedAt(), storedRead),
                    Scaled(protocol::pacing::kStoredGroupReadMs), 20);
    }

    ASSERT_EQ(
        bus.ctl({QStringLiteral("--quiet"), QStringLiteral("restore"), saved}, kScale).exitCode, 0);
    {
        SCOPED_TRACE("restore");
        const std::vector<TracedFrame> frames = bus.receivedAt();
        const std::vector<double> writes = TimesOf(frames, storedWrite);
        ExpectApart(writes, Scaled(protocol::pacing::kStoredGroupWriteMs), 20);
        const std::vector<double> names =
            TimesOf(frames, [](const Bytes& f) { return IsRead(f, protocol::CmdPresetNames); });
        ASSERT_FALSE(names.empty());
        EXPECT_GE(names.back() - writes.back(), Scaled(protocol::pacing::kStoredGroupWriteMs) +
                                                    Scaled(protocol::pacing::kNamesReadDelayMs) -
                                                    5);
        // The twenty read back after the names, at the backup's pace.
        const std::vector<double> checks = TimesOf(frames, storedRead);
        ASSERT_EQ(checks.size(), 40u);
        EXPECT_GT(checks[20], names.back());
        ExpectApart(std::vector<double>(checks.begin() + 20, checks.end()),
                    Scaled(protocol::pacing::kStoredGroupReadMs), 20);
    }

    // Three fields in three blocks.
    const std::size_t before = bus.receivedAt().size();
    ASSERT_EQ(bus.ctl({QStringLiteral("set"), QStringLiteral("mid.hpf.freq=80"),
                       QStringLiteral("high.eq1.gain=-6.5"), QStringLiteral("low.delay=1.2ms")},
                      kScale)
                  .exitCode,
              0);
    {
        SCOPED_TRACE("set");
        const std::vector<TracedFrame> all = bus.receivedAt();
        const std::vector<TracedFrame> frames(all.begin() + static_cast<std::ptrdiff_t>(before),
                                              all.end());
        const std::vector<double> blocks = TimesOf(
            frames, [](const Bytes& f) { return f[protocol::kOffKind] == protocol::kKindWrite; });
        ExpectApart(blocks, Scaled(protocol::pacing::kPumpTickMs), 3);
        // The working group is read back a tick after the last block.
        const std::vector<double> reads =
            TimesOf(frames, [](const Bytes& f) { return IsRead(f, protocol::CmdGroup); });
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_GE(reads.back() - blocks.back(), Scaled(protocol::pacing::kPumpTickMs) - 5);
    }
}
