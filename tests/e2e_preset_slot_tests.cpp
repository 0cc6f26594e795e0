// Saving into a preset slot of the real emulator: the name write goes out through the pump,
// is confirmed only on a link that is still there, and in broadcast mode is followed by a
// read-back of the working group. dspsim runs unpaced, the window's timing scaled down.
#include "session_access.h"
#include "sim_process.h"
#include "window_fixture.h"

#include "link/serial_transport.h"
#include "model/block_map.h"
#include "presets/preset_file.h"
#include "protocol/reply_frame.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

using apptest::Idle;
using apptest::Sim;
using apptest::WaitFor;
using apptest::Window;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kChainMs = 6000;
// A fifth of every interval: the pump ticks every 70 ms, the name write waits 100 ms.
const Timing kFast = Timing{}.scaled(0.2);
const QString kSuccess = QStringLiteral("Save success!!");

Bytes Padded(std::string_view text) {
    Bytes b(model::kNameSize, ' ');
    std::copy(text.begin(), text.end(), b.begin());
    return b;
}

class SlotSave : public testing::Test {
protected:
    QTemporaryDir dir;
    Sim sim{{QStringLiteral("--baud"), QStringLiteral("0")}};
    std::optional<Window> w;
    // Every frame sent, with what the window was doing at the time.
    struct Seen {
        int command;
        int index;
        bool pumpRunning;
        bool saving;    // a name write's operation held the link
        bool confirmed; // "Save success!!" had been shown
    };
    std::vector<Seen> seen;
    std::function<void()> afterNameWrite; // run once from the loop, during the wait after it

    void start() {
        ASSERT_FALSE(sim.path().isEmpty());
        w.emplace(sim.path(), dir.filePath(QStringLiteral("program.trace")), kFast);
        auto record = w->form->Session->frameSentHook();
        w->form->Session->setFrameSentHook([this, record](std::span<const std::uint8_t> f) {
            record(f);
            TForm1& form = *w->form;
            seen.push_back({f[protocol::kOffCommand], f[protocol::kOffIndex],
                            form.Session->pumpRunning(),
                            form.Session->running() == session::Operation::NameWrite,
                            !w->dialogs->messages.isEmpty()});
            if (f[protocol::kOffCommand] == protocol::CmdPresetName && afterNameWrite)
                QTimer::singleShot(0, w->form.get(), std::exchange(afterNameWrite, {}));
        });
        (*w)->btn_connect->click();
        ASSERT_TRUE(WaitFor([&] { return w->ready(); }, kChainMs));
    }
    void save(int slot, const QString& name) {
        (*w)->cbb_save2dev->setCurrentIndex(slot);
        (*w)->edt_save2dev->setText(name);
        (*w)->btn_save2dev->click();
    }
    // The name writes sent, as their payloads.
    std::vector<Bytes> nameWrites() const {
        std::vector<Bytes> names;
        for (const auto& s : w->sent)
            if (s.bytes[protocol::kOffCommand] == protocol::CmdPresetName)
                names.emplace_back(s.bytes.begin() + protocol::kOffPayload, s.bytes.end() - 2);
        return names;
    }
    // Done: the name writes are out, the operation is over and the pump is back on the meters.
    bool settled(std::size_t writes) const {
        if (nameWrites().size() != writes || w->form->Session->busy())
            return false;
        const auto& s = w->sent;
        for (auto it = s.rbegin(); it != s.rend(); ++it) {
            if (it->bytes[protocol::kOffCommand] == protocol::CmdPresetName)
                return false;
            if (it->bytes[protocol::kOffCommand] == protocol::CmdMeter)
                return true;
        }
        return false;
    }
};

TEST_F(SlotSave, TwoPressesBeforeThePumpRunsStoreOneName) {
    start();
    session::TestAccess::timer(*(*w)->Session, "tmr_pulseframe")->stop();
    save(5, QStringLiteral("Lumen6"));
    save(5, QStringLiteral("Lumen6"));
    session::TestAccess::timer(*(*w)->Session, "tmr_pulseframe")->start();
    ASSERT_TRUE(WaitFor([&] { return settled(1); }));
    EXPECT_EQ(nameWrites(), std::vector<Bytes>{Padded("Lumen6")});
    EXPECT_EQ(w->dialogs->messages, QStringList{kSuccess});

    // The device kept the name: after a new connection its names reply shows it, with the
    // blanks that fill it, and its current group is the one saved into.
    (*w)->btn_connect->click();
    ASSERT_EQ((*w)->btn_connect->text(), QStringLiteral("Connect"));
    (*w)->cbb_load2dev->setCurrentIndex(0);
    (*w)->cbb_save2dev->setCurrentIndex(0);
    (*w)->btn_connect->click();
    const QString shown = QStringLiteral("Pre5:Lumen6") + QString(14, QLatin1Char(' '));
    ASSERT_TRUE(WaitFor([&] { return (*w)->cbb_load2dev->itemText(5) == shown; }, kChainMs));
    ASSERT_TRUE(WaitFor([&] { return (*w)->cbb_load2dev->currentIndex() == 5; }, kChainMs));
    EXPECT_EQ((*w)->cbb_save2dev->currentIndex(), 5);
}

// Frames sent from position `from` on, as command and index.
std::vector<std::pair<int, int>> Sent(const Window& w, std::size_t from) {
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = from; i < w.sent.size(); ++i)
        out.emplace_back(w.sent[i].bytes[protocol::kOffCommand],
                         w.sent[i].bytes[protocol::kOffIndex]);
    return out;
}
// The same without the meter requests, which fill every idle tick of the pump.
std::vector<std::pair<int, int>> NoMeters(std::vector<std::pair<int, int>> sent) {
    std::erase_if(sent, [](const auto& f) { return f.first == protocol::CmdMeter; });
    return sent;
}
std::size_t Position(const std::vector<std::pair<int, int>>& sent, int command) {
    const auto it =
        std::find_if(sent.begin(), sent.end(), [&](const auto& f) { return f.first == command; });
    return static_cast<std::size_t>(it - sent.begin());
}

// Three band edits, a save into "Usr3:" under "Mine" with Enter, and "Load" of "Usr0:"
// pressed at once: the edits go out, then the name write with the slot and the name of the
// save, and only then the recall. The slot holds the edits under the name.
TEST_F(SlotSave, ALoadPressedRightAfterASaveWaitsForIt) {
    start();
    TForm1& f = *w->form;
    const std::size_t from = w->sent.size();
    for (int band : {0, 1, 2}) {
        const int block = model::BandBlock(model::Main, band);
        f.GroupImage.setValue(block, model::band::Gain, 90 + 10 * band);
        f.QueueEdit(block);
    }
    const model::GroupImage edited = f.GroupImage;
    save(3, QStringLiteral("Mine"));
    f.cbb_load2dev->setCurrentIndex(0); // the save showed its slot; the user picks "Usr0:"
    f.btn_load2dev->click();
    ASSERT_TRUE(WaitFor([&] {
        return Position(Sent(*w, from), protocol::CmdGroup) < Sent(*w, from).size() &&
               !f.Session->busy() && f.Session->pumpRunning();
    }));
    EXPECT_EQ(NoMeters(Sent(*w, from)),
              (std::vector<std::pair<int, int>>{{protocol::CmdMainBlock, 0},
                                                {protocol::CmdMainBlock, 0},
                                                {protocol::CmdMainBlock, 0},
                                                {protocol::CmdPresetName, 4},
                                                {protocol::CmdGroup, 1}}));
    EXPECT_EQ(nameWrites(), std::vector<Bytes>{Padded("Mine")});
    EXPECT_EQ(w->dialogs->messages, QStringList{kSuccess});
    EXPECT_EQ(f.SystemData().bytes[model::SystemData::kCurrentGroup], 1);

    // Slot 4 is the working group as it was when Save was pressed, edits and all.
    f.cbb_load2dev->setCurrentIndex(3);
    const std::size_t before = w->sent.size();
    f.btn_load2dev->click();
    ASSERT_TRUE(WaitFor([&] {
        return Position(Sent(*w, before), protocol::CmdGroup) < Sent(*w, before).size() &&
               !f.Session->busy();
    }));
    EXPECT_EQ(f.GroupImage, edited);
}

TEST_F(SlotSave, ALoadWithNothingPendingLeavesItsSlotsName) {
    start();
    TForm1& f = *w->form;
    const QString first = f.cbb_load2dev->itemText(0);
    const std::size_t from = w->sent.size();
    save(3, QStringLiteral("Mine"));
    f.cbb_load2dev->setCurrentIndex(0);
    f.btn_load2dev->click();
    ASSERT_TRUE(WaitFor([&] {
        return Position(Sent(*w, from), protocol::CmdGroup) < Sent(*w, from).size() &&
               !f.Session->busy();
    }));
    const auto sent = Sent(*w, from);
    ASSERT_LT(Position(sent, protocol::CmdPresetName), Position(sent, protocol::CmdGroup));
    EXPECT_EQ(sent[Position(sent, protocol::CmdPresetName)].second, 4);
    EXPECT_EQ(nameWrites(), std::vector<Bytes>{Padded("Mine")});

    // The device's names, read anew: slot 1 kept its own, slot 4 got the new one.
    f.btn_connect->click();
    f.cbb_load2dev->setItemText(3, QString());
    f.btn_connect->click();
    const QString mine = QStringLiteral("Usr3:Mine") + QString(16, QLatin1Char(' '));
    ASSERT_TRUE(WaitFor([&] { return f.cbb_load2dev->itemText(3) == mine; }, kChainMs));
    EXPECT_EQ(f.cbb_load2dev->itemText(0), first);
}

TEST_F(SlotSave, AnAllGroupsLoadRightAfterASaveStartsBehindItsNameWrite) {
    start();
    TForm1& f = *w->form;
    // Twenty groups of a file, each its own.
    std::vector<std::string> records;
    std::vector<Bytes> groups;
    for (int k = 1; k <= model::kGroupCount; ++k) {
        Bytes g(protocol::kGroupPayload);
        for (std::size_t i = 0; i < g.size(); ++i)
            g[i] = static_cast<std::uint8_t>(k * 31 + i * 7);
        records.push_back(presets::RecordOfFrame(protocol::BuildReplyFrame(
            0, static_cast<std::uint8_t>(k), protocol::CmdStoredGroup, 0, g)));
        groups.push_back(std::move(g));
    }
    const QString path = dir.filePath(QStringLiteral("all.datgrp"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const std::string text = presets::WriteAllGroupsFile(records);
        out.write(text.data(), static_cast<qint64>(text.size()));
    }
    w->dialogs->fileAnswers = {path};
    const std::size_t from = w->sent.size();
    save(3, QStringLiteral("Mine"));
    f.btn_load_20grp2pc->click();
    // The name write, the twenty groups, the read chain.
    ASSERT_TRUE(WaitFor(
        [&] {
            return f.Session->running() == session::Operation::None &&
                   Position(Sent(*w, from), protocol::CmdPresetNames) < Sent(*w, from).size() &&
                   f.Session->pumpRunning();
        },
        4 * kChainMs));
    const auto sent = Sent(*w, from);
    ASSERT_LT(Position(sent, protocol::CmdPresetName), Position(sent, protocol::CmdStoredGroup));
    EXPECT_EQ(nameWrites(), std::vector<Bytes>{Padded("Mine")});
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const auto& s) { return s.first == protocol::CmdPresetName; }),
              1)
        << "no name write after the transfer stores the working group over a restored one";

    // Group 1 is the file's group 1, recalled from the device.
    f.cbb_load2dev->setCurrentIndex(0);
    const std::size_t before = w->sent.size();
    f.btn_load2dev->click();
    ASSERT_TRUE(WaitFor([&] {
        return Position(Sent(*w, before), protocol::CmdGroup) < Sent(*w, before).size() &&
               !f.Session->busy();
    }));
    EXPECT_EQ(Bytes(f.GroupImage.bytes.begin(), f.GroupImage.bytes.end()), groups[0]);
}

TEST_F(SlotSave, ASecondSaveDuringTheNameWriteFollowsIt) {
    start();
    afterNameWrite = [this] { save(6, QStringLiteral("Second")); };
    save(5, QStringLiteral("First"));
    ASSERT_TRUE(WaitFor([&] { return settled(2); }));
    EXPECT_EQ(nameWrites(), (std::vector<Bytes>{Padded("First"), Padded("Second")}));
    EXPECT_EQ(w->dialogs->messages, (QStringList{kSuccess, kSuccess}));
    std::vector<int> indices;
    for (const Seen& s : seen)
        if (s.command == protocol::CmdPresetName)
            indices.push_back(s.index);
    EXPECT_EQ(indices, (std::vector<int>{6, 7}));
}

TEST_F(SlotSave, ConfirmedOnlyOnALinkThatIsStillThere) {
    struct Case {
        const char* name;
        std::function<void(TForm1&)> during; // what happens in the wait after the name write
        std::function<bool(Window&)> over;
        bool pumpAfter; // a new link runs its own pump
    };
    const Case cases[] = {
        {"Disconnect", [](TForm1& f) { f.btn_connect->click(); },
         [](Window& w) { return w->btn_connect->text() == QStringLiteral("Connect"); }, false},
        {"Disconnect and Connect",
         [](TForm1& f) {
             f.btn_connect->click();
             f.btn_connect->click();
         },
         [](Window& w) { return w->Session->pumpRunning(); }, true},
        {"port lost",
         [](TForm1& f) {
             static_cast<transport::SerialTransport*>(f.Session->transport())
                 ->onError(QSerialPort::ResourceError);
         },
         [](Window& w) { return w.warningShown(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        start();
        afterNameWrite = [this, &c] { c.during(*w->form); };
        save(5, QStringLiteral("Lost"));
        ASSERT_TRUE(WaitFor([&] { return c.over(*w); }, kChainMs));
        // Longer than the rest of the name write would have taken.
        Idle(4 * kFast.pacing.nameWriteDelay);
        EXPECT_EQ(nameWrites().size(), 1u);
        EXPECT_TRUE(w->dialogs->messages.isEmpty());
        EXPECT_FALSE((*w)->Session->busy());
        EXPECT_EQ((*w)->Session->pumpRunning(), c.pumpAfter);
        w.reset();
    }
}

TEST_F(SlotSave, BroadcastReadBackRunsWithThePumpStopped) {
    start();
    // What broadcast mode sets up: writes reach every device, none answers them.
    session::TestAccess::link(*(*w)->Session).BroadcastMode = true;
    session::TestAccess::link(*(*w)->Session).DeviceId = protocol::kBroadcastId;
    save(5, QStringLiteral("All"));
    ASSERT_TRUE(WaitFor([&] { return settled(1); }));
    EXPECT_EQ(w->dialogs->messages, QStringList{kSuccess});

    // The working group was read from the selected device after the name write. From the
    // confirmation until the group was in the pump rested: a meter reply still on the bus
    // when the request goes out would cost the group.
    std::size_t write = seen.size();
    std::size_t read = seen.size();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].command == protocol::CmdPresetName)
            write = i;
        if (write < i && read == seen.size() && seen[i].command == protocol::CmdGroup)
            read = i;
        if (seen[i].saving && seen[i].confirmed) {
            EXPECT_NE(seen[i].command, protocol::CmdMeter) << "frame " << i;
        }
    }
    ASSERT_LT(read, seen.size());
    EXPECT_EQ(seen[read].index, 0);
    EXPECT_EQ(w->sent[read].bytes[protocol::kOffDeviceId], 0) << "the selected device";
    EXPECT_EQ(w->sent[write].bytes[protocol::kOffDeviceId], protocol::kBroadcastId);
    EXPECT_FALSE(seen[read].pumpRunning);
    EXPECT_FALSE((*w)->Session->link().UseSelectedIdOnce);
    EXPECT_TRUE((*w)->Session->pumpRunning());
    EXPECT_TRUE((*w)->Session->watchdogRunning());
}

} // namespace
