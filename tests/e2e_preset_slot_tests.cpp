// Saving into a preset slot of the real emulator: the name write goes out through the pump,
// is confirmed only on a link that is still there, and in broadcast mode is followed by a
// read-back of the working group. dspsim runs unpaced, the window's timing scaled down.
#include "sim_process.h"
#include "window_fixture.h"

#include "link/serial_transport.h"
#include "model/block_map.h"

#include <QComboBox>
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
        auto record = w->form->Session->frameSentHook;
        w->form->Session->frameSentHook = [this, record](std::span<const std::uint8_t> f) {
            record(f);
            TForm1& form = *w->form;
            seen.push_back({f[protocol::kOffCommand], f[protocol::kOffIndex],
                            form.Session->tmr_pulseframe->isActive(),
                            form.Session->running() == session::Operation::NameWrite,
                            !w->dialogs->messages.isEmpty()});
            if (f[protocol::kOffCommand] == protocol::CmdPresetName && afterNameWrite)
                QTimer::singleShot(0, w->form.get(), std::exchange(afterNameWrite, {}));
        };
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
    (*w)->Session->tmr_pulseframe->stop();
    save(5, QStringLiteral("Lumen6"));
    save(5, QStringLiteral("Lumen6"));
    (*w)->Session->tmr_pulseframe->start();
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
         [](Window& w) { return w->Session->tmr_pulseframe->isActive(); }, true},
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
        Idle(4 * kFast.nameWriteDelay);
        EXPECT_EQ(nameWrites().size(), 1u);
        EXPECT_TRUE(w->dialogs->messages.isEmpty());
        EXPECT_FALSE((*w)->Session->busy());
        EXPECT_EQ((*w)->Session->tmr_pulseframe->isActive(), c.pumpAfter);
        w.reset();
    }
}

TEST_F(SlotSave, BroadcastReadBackRunsWithThePumpStopped) {
    start();
    // What broadcast mode sets up: writes reach every device, none answers them.
    (*w)->Session->Link.BroadcastMode = true;
    (*w)->Session->Link.DeviceId = protocol::kBroadcastId;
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
    EXPECT_FALSE((*w)->Session->Link.UseSelectedIdOnce);
    EXPECT_TRUE((*w)->Session->tmr_pulseframe->isActive());
    EXPECT_TRUE((*w)->Session->tmr_disconnect->isActive());
}

} // namespace
