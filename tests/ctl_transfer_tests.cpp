// Preset files through tq710ctl and dspsim: all twenty stored groups from one device into
// another, the working group out and in again, one backup at the real pace of the bus, and
// transfers that lose or spoil a reply, which write no file.
#include "ctl_process.h"

#include "device/device.h"
#include "model/defaults.h"
#include "presets/preset_file.h"
#include "protocol/checksum.h"
#include "protocol/reply_frame.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

using ctltest::Bus;
using ctltest::Bytes;
using ctltest::Hex;

namespace {

const QStringList kFactory = {QStringLiteral("--state"), QStringLiteral("factory")};

std::string ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

bool WriteFile(const QString& path, std::string_view bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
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

bool IsRead(const Bytes& f, std::uint8_t command) {
    return f.size() == protocol::kFrameOverhead && f[protocol::kOffKind] == protocol::kKindRead &&
           f[protocol::kOffCommand] == command;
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
    ASSERT_EQ(written.size(), 22u);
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

// The one run at the pace of the bus: dspsim sends at 9600 baud, the reads go 980 ms apart.
TEST(Transfer, BackupAtTheRealPaceOfTheBus) {
    const Bus bus({}, true);
    const QString saved = bus.file(QStringLiteral("paced.datgrp"));
    const auto r = bus.ctl({QStringLiteral("backup"), saved}, 0);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(ReadFile(saved), DemoAllGroupsFile());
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
