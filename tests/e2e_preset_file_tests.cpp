// The preset file buttons of the real window against the real emulator: groups go from
// dspsim into files and from files into dspsim, and every way such a transfer can go wrong
// leaves the files and the link in order. dspsim runs unpaced with the window's timing
// scaled down, except for one run at the real pace of the bus.
#include "session_access.h"
#include "sim_process.h"
#include "window_fixture.h"

#include "device/device.h"
#include "presets/preset_file.h"
#include "protocol/frame.h"
#include "protocol/hex.h"
#include "protocol/reply_frame.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <utility>

using apptest::Hex;
using apptest::Idle;
using apptest::Sim;
using apptest::WaitFor;
using apptest::Window;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Group = std::array<std::uint8_t, model::kImageSize>;
using Transfer = session::Operation;

constexpr int kChainMs = 6000;
// A fifth of every interval: stored groups are read 196 ms and written 300 ms apart, the
// one-group write is read back after 1.94 s, the watchdog acts after 13 x 50 ms.
const Timing kFast = Timing{}.scaled(0.2);
constexpr int kTransferMs = 20000; // either all-groups transfer at kFast, with room
// kFast with a pump that rests for half a second after the read chain: time enough to press
// a button before any meter request, so that dspsim's reply count says which reply is the
// button's. The watchdog then acts after 1.3 s.
const Timing kQuietPump = [] {
    Timing t = kFast;
    t.pacing.pump = 500;
    t.pacing.watchdogTick = 100;
    return t;
}();

const QString kDamaged = QStringLiteral("File damaged.");
const QString kNotSaved = QStringLiteral("File could not be saved.");
const QString kTransferFailed = QStringLiteral("Transfer failed. No file was written.");

// Twenty different groups; the stored groups are never shown, so any bytes will do.
std::vector<Group> SeededGroups(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Group> groups(presets::kAllGroupsRecords);
    for (Group& g : groups)
        for (auto& b : g)
            b = static_cast<std::uint8_t>(byte(rng));
    return groups;
}

// The record a device's reply to a read of `command` `index` makes.
std::string RecordOf(std::uint8_t command, std::uint8_t index, const Group& group) {
    return presets::RecordOfFrame(protocol::BuildReplyFrame(0, index, command, 0, group));
}

std::string AllGroupsText(const std::vector<Group>& groups) {
    std::vector<std::string> records;
    for (std::size_t k = 0; k < groups.size(); ++k)
        records.push_back(
            RecordOf(protocol::CmdStoredGroup, static_cast<std::uint8_t>(k + 1), groups[k]));
    return presets::WriteAllGroupsFile(records);
}

bool WriteFile(const QString& path, std::string_view bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

std::string ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// The two pieces of a group write as they must leave: the header, then the group, the
// checksum over both and the end byte.
std::pair<std::string, std::string> GroupWritePieces(std::uint8_t id, std::uint8_t command,
                                                     std::uint8_t index, const Group& group) {
    const Bytes head = {0xA5, 0xA5, 0xA5, id, protocol::kKindWrite, index, command, 0, 0x02, 0x80};
    Bytes body(group.begin(), group.end());
    std::uint8_t sum = 0;
    for (std::size_t i = protocol::kOffDeviceId; i < head.size(); ++i)
        sum ^= head[i];
    for (std::uint8_t b : group)
        sum ^= b;
    body.push_back(sum);
    body.push_back(protocol::kEndByte);
    return {Hex(head), Hex(body)};
}

// The second piece of a group write: the group, its checksum and the end byte.
bool IsGroupBody(std::span<const std::uint8_t> f) {
    return f.size() == protocol::kGroupPayload + 2u;
}

bool IsWrite(std::span<const std::uint8_t> f) {
    return IsGroupBody(f) || f[protocol::kOffKind] == protocol::kKindWrite;
}

// -1 for the second piece of a group write, which carries none.
int CommandOf(std::span<const std::uint8_t> f) {
    return IsGroupBody(f) ? -1 : f[protocol::kOffCommand];
}

class PresetFiles : public testing::Test {
protected:
    QTemporaryDir dir;
    std::optional<Sim> sim;
    std::optional<Window> w;

    QString file(const QString& name) const { return dir.filePath(name); }
    QString simTrace() const { return file(QStringLiteral("dspsim.trace")); }
    TForm1& f() { return *w->form; }

    // dspsim with its trace and the given options (unpaced unless they say otherwise), the
    // window connected and its read chain done.
    void start(QStringList simOptions = {QStringLiteral("--baud"), QStringLiteral("0")},
               Timing timing = kFast) {
        ASSERT_NO_FATAL_FAILURE(launch(simOptions, timing));
        f().btn_connect->click();
        ASSERT_TRUE(WaitFor([&] { return w->ready(); }, kChainMs));
    }
    // dspsim and the window, not connected yet.
    void launch(QStringList simOptions = {QStringLiteral("--baud"), QStringLiteral("0")},
                Timing timing = kFast) {
        w.reset();
        sim.emplace(simOptions + QStringList{QStringLiteral("--trace"), simTrace()});
        ASSERT_FALSE(sim->path().isEmpty());
        w.emplace(sim->path(), file(QStringLiteral("program.trace")), timing);
    }

    std::vector<Bytes> sentSince(std::size_t from) const {
        std::vector<Bytes> frames;
        for (std::size_t i = from; i < w->sent.size(); ++i)
            frames.push_back(w->sent[i].bytes);
        return frames;
    }
    // Frames of the group commands (0x28, 0x29), both pieces of a write, sent from `from` on.
    int groupFramesSince(std::size_t from) const {
        int n = 0;
        for (const Bytes& b : sentSince(from))
            n += IsGroupBody(b) || CommandOf(b) == protocol::CmdGroup ||
                 CommandOf(b) == protocol::CmdStoredGroup;
        return n;
    }

    // No transfer running; the pump and the watchdog run.
    bool settled() {
        return f().Session->running() == Transfer::None && f().Session->pumpRunning() &&
               f().Session->watchdogRunning();
    }
    ::testing::AssertionResult waitSettled(int ms = kTransferMs) {
        if (WaitFor([&] { return settled(); }, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "transfer " << static_cast<int>(f().Session->running()) << ", pump "
               << f().Session->pumpRunning() << ", watchdog " << f().Session->watchdogRunning()
               << ", link " << f().Session->link().LinkOpen;
    }

    // An all-groups save into `path`, to its end.
    void saveAllGroups(const QString& path) {
        w->dialogs->fileAnswers = {path};
        f().btn_save_20grp2pc->click();
        ASSERT_EQ(f().Session->running(), Transfer::AllGroupsSave);
        ASSERT_TRUE(waitSettled());
    }
};

} // namespace

TEST_F(PresetFiles, AllGroupsSaveWritesTheTwentyRepliesOfTheDevice) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::size_t from = w->sent.size();
    const QString path = file(QStringLiteral("all.datgrp"));
    ASSERT_NO_FATAL_FAILURE(saveAllGroups(path));

    EXPECT_EQ(w->dialogs->fileDialogsAsked, QStringList{QStringLiteral("dlgSave_20grp")});
    EXPECT_TRUE(w->dialogs->messages.isEmpty()) << w->dialogs->messages.join('|').toStdString();
    // Stored groups 1 to 20 asked for in order, and nothing else while they came in.
    const std::vector<Bytes> frames = sentSince(from);
    ASSERT_GE(frames.size(), 20u);
    for (std::size_t k = 1; k <= 20; ++k) {
        const Bytes& r = frames[k - 1];
        EXPECT_EQ(r[protocol::kOffKind], protocol::kKindRead) << k;
        EXPECT_EQ(CommandOf(r), protocol::CmdStoredGroup) << k;
        EXPECT_EQ(static_cast<std::size_t>(r[protocol::kOffIndex]), k);
    }
    EXPECT_EQ(groupFramesSince(from), 20);

    // The file holds the emulator's replies as they came, record k the one of group k.
    const std::vector<Bytes> replies = apptest::SimReplies(simTrace(), protocol::CmdStoredGroup);
    ASSERT_EQ(replies.size(), 20u);
    std::vector<std::string> records;
    for (const Bytes& r : replies)
        records.push_back(presets::RecordOfFrame(r));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text, presets::WriteAllGroupsFile(records));
    const presets::AllGroupsFile read = presets::ReadAllGroupsFile(text);
    ASSERT_EQ(read.status, presets::ReadStatus::Good);
    const device::Device demo = device::MakeDemoDevice(1);
    for (int k = 1; k <= 20; ++k)
        EXPECT_EQ(presets::RecordGroup(read.records[static_cast<std::size_t>(k - 1)]),
                  demo.storedGroup(k).bytes)
            << "group " << k;
    EXPECT_TRUE(f().Session->link().LinkOpen);
}

TEST_F(PresetFiles, AllGroupsLoadWritesRecordKToGroupKThenReadsBack) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::vector<Group> groups = SeededGroups(7);
    const QString in = file(QStringLiteral("in.datgrp"));
    ASSERT_TRUE(WriteFile(in, AllGroupsText(groups)));
    const device::Device demo = device::MakeDemoDevice(1);
    const std::size_t from = w->sent.size();
    w->dialogs->fileAnswers = {in};
    f().btn_load_20grp2pc->click();
    ASSERT_EQ(f().Session->running(), Transfer::AllGroupsLoad);
    ASSERT_TRUE(waitSettled());

    // Twenty writes of two pieces each, nothing in between, then the read chain.
    const std::vector<Bytes> frames = sentSince(from);
    ASSERT_GE(frames.size(), 43u);
    for (std::size_t k = 1; k <= 20; ++k) {
        SCOPED_TRACE(k);
        const auto [head, body] = GroupWritePieces(0, protocol::CmdStoredGroup,
                                                   static_cast<std::uint8_t>(k), groups[k - 1]);
        EXPECT_EQ(Hex(frames[2 * k - 2]), head);
        EXPECT_EQ(Hex(frames[2 * k - 1]), body);
    }
    EXPECT_EQ(Hex(frames[40]), "A5 A5 A5 00 A2 00 26 00 00 00 84 AA");
    EXPECT_EQ(Hex(frames[41]), "A5 A5 A5 00 A2 00 22 00 00 00 80 AA");
    EXPECT_EQ(Hex(frames[42]), "A5 A5 A5 00 A2 00 28 00 00 00 8A AA");
    for (std::size_t i = 43; i < frames.size(); ++i)
        EXPECT_EQ(CommandOf(frames[i]), protocol::CmdMeter) << i;
    EXPECT_EQ(f().GroupImage, demo.working); // the working group is not one of them
    EXPECT_TRUE(f().rzgrpbx_data_tx_bar->isHidden());
    EXPECT_TRUE(w->dialogs->messages.isEmpty());

    // The device holds them, group k from record k.
    const QString out = file(QStringLiteral("out.datgrp"));
    ASSERT_NO_FATAL_FAILURE(saveAllGroups(out));
    const presets::AllGroupsFile read = presets::ReadAllGroupsFile(ReadFile(out));
    ASSERT_EQ(read.status, presets::ReadStatus::Good);
    for (std::size_t k = 0; k < groups.size(); ++k)
        EXPECT_EQ(presets::RecordGroup(read.records[k]), groups[k]) << "group " << k + 1;
}

TEST_F(PresetFiles, OneGroupGoesToTheDeviceAndBackByteForByte) {
    ASSERT_NO_FATAL_FAILURE(start());
    const Group group = device::MakeDemoDevice(1).storedGroup(4).bytes;
    ASSERT_NE(f().GroupImage.bytes, group);
    // Only characters 21 to 1300 count: a header and trailer of no reply, lower-case
    // digits, three lines.
    std::string text = protocol::ToHex(group);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string record = std::string(20, '0') + text + "FFFF";
    ASSERT_TRUE(presets::IsRecord(record));
    const QString in = file(QStringLiteral("in.datdsp"));
    ASSERT_TRUE(WriteFile(in, record.substr(0, 500) + "\r\n" + record.substr(500, 500) + "\r\n" +
                                  record.substr(1000) + "\r\n"));

    std::size_t from = w->sent.size();
    w->dialogs->fileAnswers = {in};
    f().btn_load_onegrp2pc->click();
    ASSERT_EQ(f().Session->running(), Transfer::OneGroupLoad);
    ASSERT_TRUE(waitSettled());
    std::vector<Bytes> frames = sentSince(from);
    ASSERT_GE(frames.size(), 3u);
    // The current device id and a checksum of the frame itself, not the file's.
    const auto [head, body] = GroupWritePieces(0, protocol::CmdGroup, 0, group);
    EXPECT_EQ(Hex(frames[0]), head);
    EXPECT_EQ(Hex(frames[1]), body);
    EXPECT_EQ(Hex(frames[2]), "A5 A5 A5 00 A2 00 28 00 00 00 8A AA");
    EXPECT_EQ(f().GroupImage.bytes, group);

    const QString out = file(QStringLiteral("out.datdsp"));
    from = w->sent.size();
    w->dialogs->fileAnswers = {out};
    f().btn_save_onegrp2pc->click();
    ASSERT_EQ(f().Session->running(), Transfer::OneGroupSave);
    ASSERT_TRUE(waitSettled());
    frames = sentSince(from);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(Hex(frames[0]), "A5 A5 A5 00 A2 00 28 00 00 00 8A AA");
    const std::vector<Bytes> replies = apptest::SimReplies(simTrace(), protocol::CmdGroup);
    ASSERT_FALSE(replies.empty());
    const std::string saved = ReadFile(out);
    EXPECT_EQ(saved, presets::WriteOneGroupFile(presets::RecordOfFrame(replies.back())));
    const presets::OneGroupFile read = presets::ReadOneGroupFile(saved);
    ASSERT_EQ(read.status, presets::ReadStatus::Good);
    EXPECT_EQ(presets::RecordGroup(read.record), group);
    EXPECT_NE(f().Session->running(), Transfer::OneGroupSave);
    EXPECT_EQ(w->dialogs->fileDialogsAsked,
              (QStringList{QStringLiteral("dlgOpen_onegrp"), QStringLiteral("dlgSave_onegrp2pc")}));
    EXPECT_TRUE(w->dialogs->messages.isEmpty()) << w->dialogs->messages.join('|').toStdString();
}

TEST_F(PresetFiles, DamagedFilesSendNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string record = RecordOf(protocol::CmdGroup, 0, f().GroupImage.bytes);
    std::string badPair = record;
    badPair[600] = 'G';
    std::string all = AllGroupsText(SeededGroups(3));
    std::string badLast = all;
    badLast[all.size() - 20] = 'x'; // in record 20
    const std::string crlf = "\r\n";
    struct Case {
        const char* what;
        bool oneGroup;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"1302 characters", true, record.substr(0, 1302) + crlf},
        {"1306 characters", true, record + "00" + crlf},
        {"a pair that is no hexadecimal number", true, badPair + crlf},
        // Good once its empty lines are joined away, but no preset file is that large.
        {"over 64 KiB", true, record + std::string(presets::kMaxFileBytes, '\n')},
        {"39 lines", false, all.substr(0, all.rfind(crlf, all.size() - 3) + 2)},
        {"41 lines", false, all + crlf},
        {"a bad character in record 20", false, badLast},
    };
    const std::size_t from = w->sent.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path =
            file(QString::fromLatin1(c.what) + QLatin1String(c.oneGroup ? ".datdsp" : ".datgrp"));
        ASSERT_TRUE(WriteFile(path, c.bytes));
        w->dialogs->messages.clear();
        w->dialogs->fileAnswers = {path};
        (c.oneGroup ? f().btn_load_onegrp2pc : f().btn_load_20grp2pc)->click();
        EXPECT_EQ(w->dialogs->messages, QStringList{kDamaged});
        EXPECT_FALSE(session::TestAccess::timer(*f().Session, "tmr_send20grp")->isActive());
        EXPECT_TRUE(settled());
    }
    Idle(3 * kFast.pacing.storedGroupWrite);
    EXPECT_EQ(groupFramesSince(from), 0);
    EXPECT_TRUE(settled());
}

TEST_F(PresetFiles, CancelledDialogsSendAndWriteNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case {
        QPushButton* button;
        QString dialog;
    };
    const std::vector<Case> cases = {
        {f().btn_load_onegrp2pc, QStringLiteral("dlgOpen_onegrp")},
        {f().btn_load_20grp2pc, QStringLiteral("dlgOpen_20grp")},
        {f().btn_save_onegrp2pc, QStringLiteral("dlgSave_onegrp2pc")},
        {f().btn_save_20grp2pc, QStringLiteral("dlgSave_20grp")},
    };
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog.toStdString());
        const std::size_t from = w->sent.size();
        w->dialogs->fileDialogsAsked.clear();
        w->dialogs->fileAnswers = {QString()};
        c.button->click();
        ASSERT_TRUE(WaitFor([&] { return !w->dialogs->fileDialogsAsked.isEmpty(); }, kTransferMs));
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(w->dialogs->fileDialogsAsked, QStringList{c.dialog});
        for (const Bytes& b : sentSince(from))
            EXPECT_FALSE(IsWrite(b)) << Hex(b);
    }
    EXPECT_TRUE(w->dialogs->messages.isEmpty()) << w->dialogs->messages.join('|').toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), filesBefore);

    // The cancelled one-group save asks no more: a preset recalled later brings no dialog.
    EXPECT_NE(f().Session->running(), Transfer::OneGroupSave);
    w->dialogs->fileDialogsAsked.clear();
    f().cbb_load2dev->setCurrentIndex(1);
    f().btn_load2dev->click();
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(f().GroupImage, device::MakeDemoDevice(1).storedGroup(2));
    EXPECT_TRUE(w->dialogs->fileDialogsAsked.isEmpty());
}

TEST_F(PresetFiles, WhatArrivesWhileTheSaveDialogIsOpenChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    const Group other = SeededGroups(13).front();
    const Bytes noise = {0x13, 0x00, 0x7F};
    using Button = QPushButton* (*)(TForm1&);
    const Button one = [](TForm1& w) { return w.btn_save_onegrp2pc; };
    const Button all = [](TForm1& w) { return w.btn_save_20grp2pc; };
    struct Case {
        const char* what;
        Button button;
        std::uint8_t command;
        Bytes arriving;
    };
    const std::vector<Case> cases = {
        {"one group, line noise", one, protocol::CmdGroup, noise},
        {"one group, a reply nobody asked for", one, protocol::CmdGroup,
         apptest::Reply(protocol::CmdGroup, {other.begin(), other.end()})},
        {"all groups, line noise", all, protocol::CmdStoredGroup, noise},
        {"all groups, a reply nobody asked for", all, protocol::CmdStoredGroup,
         apptest::Reply(protocol::CmdStoredGroup, {other.begin(), other.end()}, 20)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = file(QString::number(++n) + QStringLiteral(".dat"));
        w->dialogs->fileDialogsAsked.clear();
        w->dialogs->messages.clear();
        // The transfer goes on, the pump at rest, until the dialog has been answered.
        bool delivered = false;
        bool stillSaving = false;
        w->dialogs->whileFileDialogOpen = [&](const QString&) {
            if (std::exchange(delivered, true))
                return;
            apptest::Deliver(f(), c.arriving);
            stillSaving = f().Session->running() != Transfer::None && !f().Session->pumpRunning();
        };
        w->dialogs->fileAnswers = {path};
        c.button(f())->click();
        ASSERT_TRUE(WaitFor([&] { return !w->dialogs->fileDialogsAsked.isEmpty(); }, kTransferMs));
        w->dialogs->whileFileDialogOpen = nullptr;
        ASSERT_TRUE(waitSettled());
        // A whole working-group reply is shown as any is, which resumes the pump; noise
        // changes nothing.
        EXPECT_TRUE(stillSaving || c.arriving != noise);
        EXPECT_EQ(w->dialogs->fileDialogsAsked.size(), 1)
            << w->dialogs->fileDialogsAsked.join('|').toStdString();
        EXPECT_TRUE(w->dialogs->messages.isEmpty()) << w->dialogs->messages.join('|').toStdString();
        // The file holds what the device sent.
        std::vector<std::string> records;
        for (const Bytes& r : apptest::SimReplies(simTrace(), c.command))
            records.push_back(presets::RecordOfFrame(r));
        ASSERT_GE(records.size(), c.command == protocol::CmdGroup ? 1u : 20u);
        const std::string text = ReadFile(path);
        if (c.command == protocol::CmdGroup)
            EXPECT_EQ(text, presets::WriteOneGroupFile(records.back()));
        else
            EXPECT_EQ(text, presets::WriteAllGroupsFile(std::span(records).last(20)));
    }
}

TEST_F(PresetFiles, FailedSaveKeepsTheEarlierFileAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(start());
    // A name at the file system's length limit leaves no room for the temporary file a
    // save writes first; a folder that is gone takes nothing at all.
    const auto atLimit = [&](const char* suffix) {
        return file(QString(255 - 7, QLatin1Char('p')) + QLatin1String(suffix));
    };
    struct Case {
        const char* what;
        QPushButton* button;
        QString path;
        bool earlier;
    };
    const std::vector<Case> cases = {
        {"one group, no room", f().btn_save_onegrp2pc, atLimit(".datdsp"), true},
        {"all groups, no room", f().btn_save_20grp2pc, atLimit(".datgrp"), true},
        {"one group, folder gone", f().btn_save_onegrp2pc, file(QStringLiteral("gone/one.datdsp")),
         false},
        {"all groups, folder gone", f().btn_save_20grp2pc, file(QStringLiteral("gone/all.datgrp")),
         false},
    };
    const std::string earlier = "the installer's earlier file\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(!c.earlier || WriteFile(c.path, earlier));
        w->dialogs->messages.clear();
        w->dialogs->fileAnswers = {c.path};
        c.button->click();
        ASSERT_TRUE(WaitFor([&] { return !w->dialogs->messages.isEmpty(); }, kTransferMs));
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(w->dialogs->messages, QStringList{kNotSaved});
        EXPECT_EQ(QFile::exists(c.path), c.earlier);
        EXPECT_EQ(ReadFile(c.path), c.earlier ? earlier : std::string());
        EXPECT_TRUE(f().Session->link().LinkOpen);
    }
}

TEST_F(PresetFiles, LostOrStrayReplyEndsAllGroupsSaveWithoutAFile) {
    const Group group19 = device::MakeDemoDevice(1).storedGroup(19).bytes;
    struct Case {
        const char* what;
        int dropEvery;    // 0: nothing lost
        Bytes replyTo20;  // delivered when group 20 is asked for
        Bytes before20{}; // delivered when group 19's reply is in, before 20 is asked for
    };
    const std::vector<Case> cases = {
        // At least one of any ten replies in a row is lost.
        {"a reply lost", 10, {}},
        // Replies 1 to 4 are the read chain, 5 to 24 the groups: group 20's own is lost
        // and another takes its place.
        {"group 19's reply for group 20", 24,
         apptest::Reply(protocol::CmdStoredGroup, {group19.begin(), group19.end()}, 19)},
        {"a reply for group 20 one byte too long", 24,
         apptest::Reply(protocol::CmdStoredGroup, Bytes(protocol::kGroupPayload + 1u, 0), 20)},
        // Sound in every byte, but from another unit than the one asked.
        {"another unit's reply for group 20", 24,
         protocol::BuildReplyFrame(1, 20, protocol::CmdStoredGroup, 0, group19)},
        // Sound in every byte, but nobody asked for it yet.
        {"a reply for group 20 before it is asked for",
         0,
         {},
         apptest::Reply(protocol::CmdStoredGroup, {group19.begin(), group19.end()}, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList sim{QStringLiteral("--baud"), QStringLiteral("0")};
        if (c.dropEvery > 0)
            sim << QStringLiteral("--drop-every") << QString::number(c.dropEvery);
        ASSERT_NO_FATAL_FAILURE(start(sim, kQuietPump));
        const QMetaObject::Connection early = QObject::connect(
            f().Session, &session::DeviceSession::storedGroupArrived, &f(),
            [&](const protocol::GroupReply& group) {
                if (!c.before20.empty() && group.index == 19)
                    QTimer::singleShot(0, &f(), [&] { apptest::Deliver(f(), c.before20); });
            });
        const auto record = (*w)->Session->frameSentHook();
        (*w)->Session->setFrameSentHook([&, record](std::span<const std::uint8_t> frame) {
            record(frame);
            if (!c.replyTo20.empty() && CommandOf(frame) == protocol::CmdStoredGroup &&
                frame[protocol::kOffIndex] == 20)
                QTimer::singleShot(0, &f(), [&] { apptest::Deliver(f(), c.replyTo20); });
        });
        const QString path = file(QStringLiteral("all.datgrp"));
        w->dialogs->fileAnswers = {path};
        f().btn_save_20grp2pc->click();
        ASSERT_TRUE(WaitFor(
            [&] {
                return !w->dialogs->messages.isEmpty() || !w->dialogs->fileDialogsAsked.isEmpty();
            },
            kTransferMs));
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(w->dialogs->messages, QStringList{kTransferFailed});
        EXPECT_TRUE(w->dialogs->fileDialogsAsked.isEmpty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(session::TestAccess::timer(*f().Session, "tmr_apply20grp")->isActive());
        EXPECT_TRUE(f().RecordList.empty());
        // No more groups asked for, the link lives on.
        const std::size_t from = w->sent.size();
        Idle(3 * kQuietPump.pacing.storedGroupRead);
        EXPECT_EQ(groupFramesSince(from), 0);
        EXPECT_TRUE(f().Session->link().LinkOpen);
        EXPECT_FALSE(w->warningShown());
        (*w)->Session->setFrameSentHook(record);
        QObject::disconnect(early);
    }
}

TEST_F(PresetFiles, UnansweredWorkingGroupReadEndsInTheWarningWindow) {
    // The chain takes replies 1 to 4; the fifth, the one the button waits for, is lost.
    const Timing timing = kQuietPump;
    const QString in = file(QStringLiteral("in.datdsp"));
    ASSERT_TRUE(
        WriteFile(in, presets::WriteOneGroupFile(RecordOf(
                          protocol::CmdGroup, 0, device::MakeDemoDevice(1).working.bytes))));
    struct Case {
        const char* what;
        QPushButton* (*button)(TForm1&);
        QStringList answers;
    };
    const std::vector<Case> cases = {
        {"save one group",
         [](TForm1& w) { return w.btn_save_onegrp2pc; },
         {file(QStringLiteral("out.datdsp"))}},
        {"load one group", [](TForm1& w) { return w.btn_load_onegrp2pc; }, {in}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--baud"), QStringLiteral("0"),
                                       QStringLiteral("--drop-every"), QStringLiteral("5")},
                                      timing));
        w->dialogs->fileAnswers = c.answers;
        c.button(f())->click();
        ASSERT_TRUE(WaitFor([&] { return w->warningShown(); },
                            timing.pacing.groupWriteWait + 20 * timing.pacing.watchdogTick));
        EXPECT_FALSE(f().Session->link().LinkOpen);
        EXPECT_EQ(f().Session->running(), Transfer::None);
        EXPECT_NE(f().Session->running(), Transfer::OneGroupSave);
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("out.datdsp"))));

        // A new connection's working group is no answer to the old request.
        const std::size_t from = w->sent.size();
        f().btn_connect->click();
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto frames = sentSince(from);
                return !frames.empty() && CommandOf(frames.back()) == protocol::CmdMeter;
            },
            kChainMs));
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("out.datdsp"))));
        EXPECT_EQ(w->dialogs->fileDialogsAsked.filter(QStringLiteral("dlgSave")), QStringList{});
        EXPECT_TRUE(w->dialogs->messages.isEmpty()) << w->dialogs->messages.join('|').toStdString();
    }
}

TEST_F(PresetFiles, DisconnectMidLoadEndsItForGood) {
    const QString one = file(QStringLiteral("in.datdsp"));
    ASSERT_TRUE(WriteFile(
        one, presets::WriteOneGroupFile(
                 RecordOf(protocol::CmdGroup, 0, device::MakeDemoDevice(1).storedGroup(4).bytes))));
    const QString all = file(QStringLiteral("in.datgrp"));
    ASSERT_TRUE(WriteFile(all, AllGroupsText(SeededGroups(11))));
    struct Case {
        const char* what;
        QPushButton* (*button)(TForm1&);
        QString path;
        int writesBefore; // pieces of group writes sent when the user disconnects
    };
    const std::vector<Case> cases = {
        {"all groups, after group 5", [](TForm1& w) { return w.btn_load_20grp2pc; }, all, 10},
        {"one group, while it waits to read back", [](TForm1& w) { return w.btn_load_onegrp2pc; },
         one, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start());
        // Disconnect and Connect at once after the given write piece; the frames sent from
        // then on are the new connection's.
        std::optional<std::size_t> cut;
        int writes = 0;
        const auto record = (*w)->Session->frameSentHook();
        (*w)->Session->setFrameSentHook([&, record](std::span<const std::uint8_t> frame) {
            record(frame);
            if (!IsWrite(frame) || ++writes != c.writesBefore)
                return;
            cut = w->sent.size();
            QTimer::singleShot(0, &f(), [this] {
                f().btn_connect->click();
                EXPECT_FALSE(f().Session->link().LinkOpen);
                f().btn_connect->click();
            });
        });
        w->dialogs->fileAnswers = {c.path};
        c.button(f())->click();
        ASSERT_TRUE(
            WaitFor([&] { return cut && groupFramesSince(*cut) >= 1 && settled(); }, kTransferMs));
        // Longer than the rest of either load would have taken to send its next frame.
        Idle(kFast.pacing.groupWriteWait + 3 * kFast.pacing.storedGroupWrite);
        const std::vector<Bytes> after = sentSince(*cut);
        ASSERT_GE(after.size(), 5u);
        std::vector<int> chain;
        for (std::size_t i = 0; i < 4; ++i)
            chain.push_back(CommandOf(after[i]));
        EXPECT_EQ(chain, (std::vector<int>{protocol::CmdVersion, protocol::CmdPresetNames,
                                           protocol::CmdSystemData, protocol::CmdGroup}));
        for (std::size_t i = 4; i < after.size(); ++i)
            EXPECT_EQ(CommandOf(after[i]), protocol::CmdMeter) << Hex(after[i]);
        EXPECT_EQ(f().Session->bulkGroupCount(), 0);
        EXPECT_TRUE(f().RecordList.empty());
        EXPECT_FALSE(session::TestAccess::timer(*f().Session, "tmr_send20grp")->isActive());
        EXPECT_TRUE(settled());
        EXPECT_FALSE(w->warningShown());
        (*w)->Session->setFrameSentHook(record);
    }
}

TEST_F(PresetFiles, BroadcastWritesOneGroupToAllAndRefusesTheRest) {
    ASSERT_NO_FATAL_FAILURE(start());
    session::TestAccess::link(*f().Session).BroadcastMode = true;
    session::TestAccess::link(*f().Session).DeviceId = protocol::kBroadcastId;
    const QString all = file(QStringLiteral("in.datgrp"));
    ASSERT_TRUE(WriteFile(all, AllGroupsText(SeededGroups(5))));
    std::size_t from = w->sent.size();
    w->dialogs->fileAnswers = {file(QStringLiteral("out.datdsp")),
                               file(QStringLiteral("out.datgrp")), all};
    for (QPushButton* b : {f().btn_save_onegrp2pc, f().btn_save_20grp2pc, f().btn_load_20grp2pc}) {
        b->click();
        EXPECT_EQ(f().Session->running(), Transfer::None) << b->objectName().toStdString();
    }
    Idle(3 * kFast.pacing.storedGroupWrite);
    EXPECT_EQ(groupFramesSince(from), 0);
    EXPECT_TRUE(w->dialogs->fileDialogsAsked.isEmpty());
    EXPECT_NE(f().Session->running(), Transfer::OneGroupSave);

    // One group goes to every device; the selected one reads it back.
    const Group group = device::MakeDemoDevice(1).storedGroup(3).bytes;
    const QString one = file(QStringLiteral("in.datdsp"));
    ASSERT_TRUE(WriteFile(one, presets::WriteOneGroupFile(RecordOf(protocol::CmdGroup, 0, group))));
    w->dialogs->fileAnswers = {one};
    from = w->sent.size();
    f().btn_load_onegrp2pc->click();
    ASSERT_TRUE(waitSettled());
    const std::vector<Bytes> frames = sentSince(from);
    ASSERT_GE(frames.size(), 3u);
    const auto [head, body] =
        GroupWritePieces(protocol::kBroadcastId, protocol::CmdGroup, 0, group);
    EXPECT_EQ(Hex(frames[0]), head);
    EXPECT_EQ(Hex(frames[1]), body);
    EXPECT_EQ(Hex(frames[2]), "A5 A5 A5 00 A2 00 28 00 00 00 8A AA");
    EXPECT_EQ(f().GroupImage.bytes, group);
}

// At the real pace of the bus and with the production timing: about 45 s to load (each group
// 1.5 s after the end of the one before on the line, which takes 0.68 s), 20 s to save.
TEST_F(PresetFiles, RealPaceAllGroupsLoadThenSaveLosesNothing) {
    ASSERT_NO_FATAL_FAILURE(start({}, Timing{}));
    const std::vector<Group> groups = SeededGroups(21);
    const QString in = file(QStringLiteral("in.datgrp"));
    ASSERT_TRUE(WriteFile(in, AllGroupsText(groups)));
    constexpr int kLoadMs = 60000;
    constexpr int kSaveMs = 30000;

    w->dialogs->fileAnswers = {in};
    f().btn_load_20grp2pc->click();
    ASSERT_EQ(f().Session->running(), Transfer::AllGroupsLoad);
    ASSERT_TRUE(waitSettled(kLoadMs));

    const QString out = file(QStringLiteral("out.datgrp"));
    w->dialogs->fileAnswers = {out};
    f().btn_save_20grp2pc->click();
    ASSERT_EQ(f().Session->running(), Transfer::AllGroupsSave);
    ASSERT_TRUE(waitSettled(kSaveMs));

    EXPECT_TRUE(w->dialogs->messages.isEmpty()) << w->dialogs->messages.join('|').toStdString();
    const presets::AllGroupsFile read = presets::ReadAllGroupsFile(ReadFile(out));
    ASSERT_EQ(read.status, presets::ReadStatus::Good);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        EXPECT_EQ(presets::RecordGroup(read.records[k]), groups[k]) << "group " << k + 1;
        EXPECT_EQ(read.records[k].substr(10, 4),
                  protocol::ToHex(std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(k + 1),
                                                              protocol::CmdStoredGroup}));
    }
    EXPECT_TRUE(f().Session->link().LinkOpen);
    EXPECT_FALSE(w->warningShown());
}

// A preset save still on its way, then a one-group and an all-groups save, pressed one after
// the other: each file is written from the replies of its own transfer.
TEST_F(PresetFiles, QueuedSavesEachWriteTheirOwnRecords) {
    ASSERT_NO_FATAL_FAILURE(start());
    const QString one = file(QStringLiteral("one.datdsp"));
    const QString all = file(QStringLiteral("all.datgrp"));
    w->dialogs->fileAnswers = {one, all};
    f().cbb_save2dev->setCurrentIndex(2);
    f().edt_save2dev->setText(QStringLiteral("Queued"));
    f().btn_save2dev->click();
    f().btn_save_onegrp2pc->click();
    f().btn_save_20grp2pc->click();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(all); }, kTransferMs));
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(w->dialogs->messages, QStringList{QStringLiteral("Save success!!")});
    EXPECT_EQ(w->dialogs->fileDialogsAsked,
              (QStringList{QStringLiteral("dlgSave_onegrp2pc"), QStringLiteral("dlgSave_20grp")}));

    const std::vector<Bytes> group = apptest::SimReplies(simTrace(), protocol::CmdGroup);
    ASSERT_FALSE(group.empty());
    EXPECT_EQ(ReadFile(one), presets::WriteOneGroupFile(presets::RecordOfFrame(group.back())));
    const std::vector<Bytes> stored = apptest::SimReplies(simTrace(), protocol::CmdStoredGroup);
    ASSERT_EQ(stored.size(), 20u);
    std::vector<std::string> records;
    for (const Bytes& r : stored)
        records.push_back(presets::RecordOfFrame(r));
    // Compared whole, reported by their records: the texts run to 52 kB.
    const std::string text = ReadFile(all);
    EXPECT_EQ(presets::ReadAllGroupsFile(text).status, presets::ReadStatus::Good);
    EXPECT_TRUE(text == presets::WriteAllGroupsFile(records))
        << std::count(text.begin(), text.end(), '\n') / 2 << " records";
}

// Pressed while Connect's read chain is still on its way: the load waits for the chain's
// group reply, then writes all twenty groups.
TEST_F(PresetFiles, AllGroupsLoadPressedDuringTheReadChainWaitsForIt) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const std::vector<Group> groups = SeededGroups(5);
    const QString in = file(QStringLiteral("in.datgrp"));
    ASSERT_TRUE(WriteFile(in, AllGroupsText(groups)));
    w->dialogs->fileAnswers = {in};
    f().btn_connect->click();
    ASSERT_TRUE(f().Session->link().LinkOpen);
    ASSERT_FALSE(w->ready());
    f().btn_load_20grp2pc->click();
    ASSERT_TRUE(WaitFor([&] { return w->countSent(protocol::CmdStoredGroup) >= 20; }, kTransferMs))
        << w->countSent(protocol::CmdStoredGroup) << " groups written";
    ASSERT_TRUE(waitSettled());
    EXPECT_TRUE(w->dialogs->messages.isEmpty()) << w->dialogs->messages.join('|').toStdString();

    const QString out = file(QStringLiteral("out.datgrp"));
    ASSERT_NO_FATAL_FAILURE(saveAllGroups(out));
    const presets::AllGroupsFile read = presets::ReadAllGroupsFile(ReadFile(out));
    ASSERT_EQ(read.status, presets::ReadStatus::Good);
    for (std::size_t k = 0; k < groups.size(); ++k)
        EXPECT_EQ(presets::RecordGroup(read.records[k]), groups[k]) << "group " << k + 1;
}

// Pressed while Connect's read chain is still on its way: the save waits for the chain, and
// no meter request meets the stored groups' replies on the bus.
TEST_F(PresetFiles, AllGroupsSavePressedDuringTheReadChainRunsWithThePumpAtRest) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const QString out = file(QStringLiteral("out.datgrp"));
    w->dialogs->fileAnswers = {out};
    f().btn_connect->click();
    ASSERT_FALSE(w->ready());
    f().btn_save_20grp2pc->click();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(out); }, kTransferMs));
    ASSERT_TRUE(waitSettled());

    const std::vector<Bytes> frames = sentSince(0);
    const auto isStored = [](const Bytes& b) { return CommandOf(b) == protocol::CmdStoredGroup; };
    const auto first = std::find_if(frames.begin(), frames.end(), isStored);
    const auto last = std::find_if(frames.rbegin(), frames.rend(), isStored).base();
    ASSERT_NE(first, frames.end());
    EXPECT_EQ(std::count_if(first, last, isStored), 20);
    EXPECT_EQ(std::count_if(first, last,
                            [](const Bytes& b) { return CommandOf(b) == protocol::CmdMeter; }),
              0);
    EXPECT_EQ(std::count_if(frames.begin(), first,
                            [](const Bytes& b) { return CommandOf(b) == protocol::CmdGroup; }),
              1)
        << "the chain's group read comes before the first stored group";
    const std::vector<Bytes> stored = apptest::SimReplies(simTrace(), protocol::CmdStoredGroup);
    std::vector<std::string> records;
    for (const Bytes& r : stored)
        records.push_back(presets::RecordOfFrame(r));
    const std::string text = ReadFile(out);
    EXPECT_TRUE(text == presets::WriteAllGroupsFile(records))
        << std::count(text.begin(), text.end(), '\n') / 2 << " records";
    EXPECT_TRUE(w->dialogs->messages.isEmpty()) << w->dialogs->messages.join('|').toStdString();
}

// The id list rests while a transfer runs, so that every group of a file comes from the one
// unit it was asked of; it is the user's again at once when the transfer ends.
TEST_F(PresetFiles, TheIdListRestsWhileATransferRuns) {
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--baud"), QStringLiteral("0"),
                                   QStringLiteral("--ids"), QStringLiteral("1,2")}));
    EXPECT_TRUE(f().cbb_deviceid->isEnabled());
    const QString out = file(QStringLiteral("all.datgrp"));
    w->dialogs->fileAnswers = {out};
    f().btn_save_20grp2pc->click();
    EXPECT_FALSE(f().cbb_deviceid->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return w->countSent(protocol::CmdStoredGroup) >= 5; }, kTransferMs));
    EXPECT_FALSE(f().cbb_deviceid->isEnabled());
    ASSERT_TRUE(waitSettled());
    EXPECT_TRUE(f().cbb_deviceid->isEnabled());
    const presets::AllGroupsFile read = presets::ReadAllGroupsFile(ReadFile(out));
    ASSERT_EQ(read.status, presets::ReadStatus::Good);
    for (const std::string& r : read.records)
        EXPECT_EQ(r.substr(6, 2), "00") << "a group of another unit";

    // A recall holds it too, until its group is in.
    f().cbb_load2dev->setCurrentIndex(1);
    f().btn_load2dev->click();
    EXPECT_FALSE(f().cbb_deviceid->isEnabled());
    ASSERT_TRUE(waitSettled());
    EXPECT_TRUE(f().cbb_deviceid->isEnabled());
}
