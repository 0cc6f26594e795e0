// tq710ctl through a real serial device server: ser2net bridges dspsim's pseudo-terminal to
// 127.0.0.1, raw and with RFC 2217; and the network ports the window remembers.
#include "ctl_process.h"
#include "gateway_process.h"

#include "device/device.h"
#include "model/block_map.h"
#include "presets/preset_file.h"
#include "protocol/reply_frame.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using apptest::Gateway;
using ctltest::Bus;
using ctltest::RunCtl;

namespace {

// Checks tq710ctl from the outside: once against an emulated device reached through a network
// gateway, once for its listing of ports. In the first test each gateway kind gets its own Bus and
// a Gateway started on that bus's port. RunCtl then talks only to the gateway's location, while
// bus.received() shows what came through to the device. The saved backup must equal
// DemoAllGroupsFile, which builds the same twenty groups in memory. The second test needs no bus,
// only a settings file under a temporary home.
std::string DemoAllGroupsFile() {
    const device::Device demo = device::MakeDemoDevice(1);
    std::vector<std::string> records;
    for (int k = 1; k <= 20; ++k)
        records.push_back(presets::RecordOfFrame(
            protocol::BuildReplyFrame(0, static_cast<std::uint8_t>(k), protocol::CmdStoredGroup, 0,
                                      demo.storedGroup(k).bytes)));
    return presets::WriteAllGroupsFile(records);
}

std::string ReadFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing backup shows up as a mismatch in
    // the caller's comparison.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

bool WriteFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

} // namespace

TEST(CtlNetwork, InfoAndBackupThroughTheGatewayInBothModes) {
    for (const Gateway::Kind kind : {Gateway::Kind::Raw, Gateway::Kind::Rfc2217}) {
        const Bus bus;
        // Declared after the bus, so it is destroyed first: the gateway goes while the port it
        // bridges still exists.
        Gateway gateway(bus.port(), kind);
        SCOPED_TRACE(gateway.location().toStdString());
        ASSERT_TRUE(gateway.running()) << gateway.output().toStdString();
        const auto info =
            RunCtl({QStringLiteral("--port"), gateway.location(), QStringLiteral("--time-scale"),
                    QStringLiteral("0.05"), QStringLiteral("info")});
        ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
        EXPECT_TRUE(info.out.startsWith(
            QStringLiteral("device          id 1 on %1\nidentification  LUMENKORA V2.1.0\n")
                .arg(gateway.location())))
            << info.out.toStdString();

        const QString saved = bus.file(QStringLiteral("unit.datgrp"));
        const auto backup = RunCtl({QStringLiteral("--port"), gateway.location(),
                                    QStringLiteral("--time-scale"), QStringLiteral("0.05"),
                                    QStringLiteral("--quiet"), QStringLiteral("backup"), saved});
        ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
        EXPECT_EQ(ReadFile(saved), DemoAllGroupsFile());
        // The twenty stored groups were asked for through the gateway, each once.
        int reads = 0;
        // A frame of bare overhead size carries no payload, which makes it a read here. The size
        // test also comes first to guard the index into f. The info run is counted too, so the
        // total has to come from the backup alone.
        for (const auto& f : bus.received())
            reads += f.size() == protocol::kFrameOverhead &&
                     f[protocol::kOffCommand] == protocol::CmdStoredGroup;
        EXPECT_EQ(reads, 20);
    }
}

// tcp:// on a telnet port would lose every byte 0xFF written: refused before anything is sent,
// naming the form to use.
TEST(CtlNetwork, ARawConnectionToATelnetPortNamesRfc2217) {
    const Bus bus;
    Gateway gateway(bus.port(), Gateway::Kind::Rfc2217);
    ASSERT_TRUE(gateway.running());
    const QString given = QStringLiteral("tcp://127.0.0.1:%1").arg(gateway.port());
    const auto r =
        RunCtl({QStringLiteral("--port"), given, QStringLiteral("--time-scale"),
                QStringLiteral("0.05"), QStringLiteral("set"), QStringLiteral("main.gain=-10")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: cannot open %1: the gateway at 127.0.0.1:%2 speaks "
                                    "telnet (RFC 2217), which loses the bytes 0xFF of a raw "
                                    "connection; use rfc2217://127.0.0.1:%2\n")
                         .arg(given)
                         .arg(gateway.port()));
    EXPECT_TRUE(bus.received().empty());
}

// The gateways added in the window are listed after the --port entries.
TEST(CtlNetwork, PortsListsTheNetworkPortsTheWindowRemembers) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // QSettings looks in XDG_CONFIG_HOME before it falls back to .config under HOME, so a value
    // inherited from the system environment would lead away from the temporary directory.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    {
        // The inner block matters: the destructor of QSettings writes pending values to disk, and
        // that must happen before tq710ctl starts.
        QSettings settings(home.filePath(QStringLiteral(".config/tq710prm/tq710prm.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("ports/network"),
                          QStringList{QStringLiteral("rfc2217://[::1]:7000"),
                                      QStringLiteral("tcp://gateway.local:4001")});
    }
    const auto r =
        RunCtl({QStringLiteral("--port"), QStringLiteral("/tmp/given"), QStringLiteral("ports")},
               {}, 30000, &env);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Only the end of the output is compared, so whatever is listed earlier does not affect the
    // test.
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("/tmp/given  (--port)\n"
                                              "rfc2217://[::1]:7000  (network port added in the "
                                              "window)\n"
                                              "tcp://gateway.local:4001  (network port added in "
                                              "the window)\n")))
        << r.out.toStdString();
}

// The settings file may have been edited by hand: what is no location is left out, and a
// gateway written two ways ("/" at its end, or given with --port as well) is listed once.
TEST(CtlNetwork, PortsListsEachRememberedGatewayOnceAndNothingElse) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    {
        QSettings settings(home.filePath(QStringLiteral(".config/tq710prm/tq710prm.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("ports/network"),
                          QStringList{QStringLiteral("tcp://127.0.0.1"), QStringLiteral("foo"),
                                      QStringLiteral("tcp://127.0.0.1:47101"),
                                      QStringLiteral("tcp://127.0.0.1:47101/"),
                                      QStringLiteral("rfc2217://[::1]:7000"),
                                      QStringLiteral("tcp://127.0.0.1:47101")});
    }
    const auto r = RunCtl({QStringLiteral("--port"), QStringLiteral("rfc2217://[::1]:7000/"),
                           QStringLiteral("ports")},
                          {}, 30000, &env);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("rfc2217://[::1]:7000  (--port)\n"
                                              "tcp://127.0.0.1:47101  (network port added in the "
                                              "window)\n")))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("foo")));
}

// Wire id 13 is a CR in every request: through RFC 2217 the first one already reaches the unit
// whole, so nothing is asked twice.
TEST(CtlNetwork, AUnitWhoseIdIsACrAnswersTheFirstRequestThroughRfc2217) {
    const Bus bus({QStringLiteral("--ids"), QStringLiteral("14")});
    Gateway gateway(bus.port(), Gateway::Kind::Rfc2217);
    ASSERT_TRUE(gateway.running()) << gateway.output().toStdString();
    const auto info =
        RunCtl({QStringLiteral("--port"), gateway.location(), QStringLiteral("--time-scale"),
                QStringLiteral("0.05"), QStringLiteral("--id"), QStringLiteral("14"),
                QStringLiteral("info")});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    // The unit skips what is no frame (a CR NUL spoils one); nothing of the kind came.
    const std::string trace = ReadFile(bus.trace());
    EXPECT_EQ(trace.find("RX-SKIPPED"), std::string::npos) << trace;
    const auto frames = bus.received();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(ctltest::Hex(frames.front()), "A5 A5 A5 0D A2 00 A0 00 00 00 0F AA");
    int versions = 0;
    for (const auto& f : frames)
        versions +=
            f.size() > protocol::kOffCommand && f[protocol::kOffCommand] == protocol::CmdVersion;
    EXPECT_EQ(versions, 1);
}

// Every other byte of the group is 0xFF, each followed by what would be a telnet command after
// it (SE, SB, WILL ... DONT, 0xFF itself): over raw TCP they pass as they are, over RFC 2217
// each is doubled on the way out and halved on the way back. The unit takes the group as it
// is and the file read back is the file pushed.
TEST(CtlNetwork, AGroupFullOfFFBytesIsWrittenAndReadBackThroughTheGatewayInBothModes) {
    std::array<std::uint8_t, model::kImageSize> group{};
    for (std::size_t i = 0; i < group.size(); ++i)
        group[i] = i % 2 == 0 ? 0xFF : static_cast<std::uint8_t>(0xF0 + i / 2 % 16);
    const std::string file = presets::WriteOneGroupFile(
        presets::RecordOfFrame(protocol::BuildReplyFrame(0, 0, protocol::CmdGroup, 0, group)));
    for (const Gateway::Kind kind : {Gateway::Kind::Raw, Gateway::Kind::Rfc2217}) {
        const Bus bus({QStringLiteral("--state"), QStringLiteral("factory")});
        Gateway gateway(bus.port(), kind);
        SCOPED_TRACE(gateway.location().toStdString());
        ASSERT_TRUE(gateway.running()) << gateway.output().toStdString();
        const QString pushed = bus.file(QStringLiteral("in.datdsp"));
        ASSERT_TRUE(WriteFile(pushed, file));
        const auto push =
            RunCtl({QStringLiteral("--port"), gateway.location(), QStringLiteral("--time-scale"),
                    QStringLiteral("0.05"), QStringLiteral("push"), pushed});
        ASSERT_EQ(push.exitCode, 0) << push.err.toStdString();
        const QString pulled = bus.file(QStringLiteral("out.datdsp"));
        const auto pull =
            RunCtl({QStringLiteral("--port"), gateway.location(), QStringLiteral("--time-scale"),
                    QStringLiteral("0.05"), QStringLiteral("pull"), pulled});
        ASSERT_EQ(pull.exitCode, 0) << pull.err.toStdString();
        EXPECT_EQ(ReadFile(pulled), file);

        int writes = 0;
        for (const auto& f : bus.received()) {
            if (f.size() <= protocol::kOffPayload || f[protocol::kOffKind] != protocol::kKindWrite)
                continue;
            ++writes;
            ASSERT_EQ(f.size(), protocol::kFrameOverhead + group.size());
            EXPECT_TRUE(std::equal(group.begin(), group.end(), f.begin() + protocol::kOffPayload));
        }
        EXPECT_EQ(writes, 1);
    }
}
