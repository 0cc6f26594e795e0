// Device administration without a device: the search's result text and progress, the
// refusals and messages of search, set id and broadcast, the id key filter, the threshold
// confirmation, and the meters shown.
#include "session_access.h"
#include "window_fixture.h"

#include "admin/search_text.h"
#include "protocol/meter_reply.h"
#include "protocol/reply_frame.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using apptest::Window;

namespace {

constexpr int kSystemUnit = model::kSystemBlockUnit;
constexpr int kIdByte = model::SystemData::kDeviceId;
constexpr int kThresholdByte = model::SystemData::kTemperatureThreshold;

// A window whose start-up search is stopped, as if connected: frames go to the recorder.
struct Connected {
    Window w;
    explicit Connected(Timing timing = {}) : w(timing) {
        // Stopped first, so that the start-up search cannot run in the middle of a test.
        w->tmr_boot->stop();
        apptest::OpenWithoutPort(*w.form);
        w->WritesHeld = false;
    }
};

// The three areas a search may disable; true only while all of them are usable.
bool AreasEnabled(Window& w) {
    return w->grp1->isEnabled() && w->grp2->isEnabled() && w->rzgrpbx5->isEnabled();
}

TEST(SearchText, ResultLines) {
    admin::SearchRow hits;
    // Without hits the line is the bare prefix.
    EXPECT_EQ(admin::SearchResultLine("COM3", hits), "COM3--Device ID:");
    hits.set(0);
    hits.set(4);
    hits.set(250);
    // Bit n stands for id n + 1, so bits 0, 4 and 250 read 1, 5 and 251. The separator follows the
    // last id as well.
    EXPECT_EQ(admin::SearchResultLine("COM3", hits), "COM3--Device ID:1 , 5 , 251 , ");
    // A reason for failure takes the place of the ids, although three are still set in hits.
    EXPECT_EQ(admin::SearchResultLine("/dev/pts/7", hits, "No such file"),
              "/dev/pts/7--Device ID:(not searched: No port or in use. No such file)");
}

TEST(SearchText, Progress) {
    struct Case {
        int portsDone, probe, ports, ids, percent;
    };
    // The port count includes the port in work and the probe counts from 0. The second port's
    // first probe of 11 ids is step 11 + 1 of 22, which is 54.5 and is cut to 54. No ports at all
    // gives 0 instead of a division by zero.
    const Case cases[] = {
        {1, 0, 1, 251, 0},     {1, 250, 1, 251, 100}, {1, 250, 2, 251, 50}, {2, 0, 2, 251, 50},
        {2, 250, 2, 251, 100}, {1, 0, 1, 11, 9},      {2, 0, 2, 11, 54},    {1, 3, 0, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.portsDone << " " << c.probe << " of " << c.ports << " x " << c.ids);
        EXPECT_EQ(admin::SearchProgress(c.portsDone, c.probe, c.ports, c.ids), c.percent);
    }
}

// Other tests shorten their waits with scaled(0.1); this one makes sure the factor reaches the
// three waits of the search as well.
TEST(IdSearch, ScaledTimingReachesTheSearchWaits) {
    const Timing t = Timing{}.scaled(0.1);
    EXPECT_EQ(t.pacing.searchProbe, 10);
    EXPECT_EQ(t.pacing.searchReopen, 10);
    EXPECT_EQ(t.pacing.searchClose, 5);
}

TEST(IdSearch, RefusedWhileConnected) {
    // Both searches have to refuse alike; the full one is started by its button, the quick one by
    // calling its handler.
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "quick");
        Connected c;
        Window& w = c.w;
        w->SearchHits[QStringLiteral("/dev/ttyUSB0")].set(4); // the last search's results stay
        if (full)
            w->btn41->click();
        else
            w->btn_quicksearchClick();
        // Comparing the whole list also proves that the message came once and no other with it.
        EXPECT_EQ(w.dialogs->messages,
                  QStringList{QStringLiteral("please disconnect and try again.")});
        EXPECT_TRUE(w.sent.empty());
        EXPECT_TRUE(w->SearchHits[QStringLiteral("/dev/ttyUSB0")].test(4));
        EXPECT_TRUE(AreasEnabled(w));
        EXPECT_TRUE(w->rzgrpbx_sch_result->isHidden());
    }
}

TEST(IdSearch, NoPortsLeavesNothingDisabled) {
    {
        SCOPED_TRACE("full search");
        Window w;
        w->tmr_boot->stop();
        // The test stands on this: with a port in the list the click would start a real search.
        ASSERT_EQ(w->cbb_comport->count(), 0);
        // With nothing to search the run is over when click() returns, so the checks below need no
        // wait.
        w->btn41->click();
        EXPECT_TRUE(AreasEnabled(w));
        EXPECT_FALSE(w->rzgrpbx_sch_result->isHidden());
        EXPECT_EQ(w->mmo_s_result->toPlainText(), QString());
        EXPECT_FALSE(w->SearchRunning);
        EXPECT_TRUE(w.dialogs->messages.isEmpty());
        // "search result" shows the box again.
        w->btn_s_close->click();
        w->btn42->click();
        EXPECT_FALSE(w->rzgrpbx_sch_result->isHidden());
        EXPECT_EQ(w->rzgrpbx_sch_result->pos(), QPoint(6, 411));
    }
    {
        SCOPED_TRACE("start-up");
        // The start-up timer is left running here, unlike in the block above, with the waits cut
        // to a tenth.
        Window w(Timing{}.scaled(0.1));
        // Without a port the start-up search disables nothing and shows nothing.
        bool disabled = false;
        // Looks at the window on each tick of the start-up timer, since areas disabled and enabled
        // again in between would not show at the end.
        const QMetaObject::Connection watch =
            QObject::connect(w->tmr_boot, &QTimer::timeout, w.form.get(), [&] {
                disabled = disabled || !AreasEnabled(w) || !w->rzgrpbx_sch_result->isHidden();
            });
        // The start-up search has reached its last stage once this timer runs.
        ASSERT_TRUE(apptest::WaitFor([&] { return w->tmr_close_seach->isActive(); }));
        // The watcher refers to a local variable, so it is taken off before that goes out of
        // scope.
        QObject::disconnect(watch);
        EXPECT_FALSE(disabled);
        EXPECT_TRUE(AreasEnabled(w));
        EXPECT_TRUE(w->rzgrpbx_sch_result->isHidden());
        EXPECT_TRUE(w->mmo_s_result->toPlainText().isEmpty());
    }
}

TEST(SetId, RefusedEntries) {
    struct Case {
        const char* text;
        bool open;
        QString message;
    };
    const QString range = QStringLiteral("Please input 1~250 number.");
    // Each row is refused for one reason. "12" would be a good id, so its message shows that the
    // closed link is what stops it.
    const Case cases[] = {
        {"12", false, QStringLiteral("Disconnect.")},
        {"251", true, range},
        {"0", true, range},
        {"-3", true, range},
        {"", true, range},
        {"9", true, QStringLiteral("Device id 9 is already in use on this port.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Connected conn;
        Window& w = conn.w;
        // Connected has opened the link already; the row for a closed link has to close it again.
        if (c.open)
            apptest::OpenWithoutPort(*w.form);
        else
            w->Session->closeLink();
        // The link counts ids from 0 and the field from 1, so 6 here is the 7 that is expected
        // back in the field.
        session::TestAccess::link(*w->Session).DeviceId = 6;
        // Hits are kept by port, and an id counts as in use only when it answered on this one.
        w->ConnectedPortLocation = QStringLiteral("/dev/ttyUSB1");
        // id 9 answered on this port in the last search
        w->SearchHits[QStringLiteral("/dev/ttyUSB1")].set(8);
        // setText() goes around the key filter, so texts that could not be typed, such as "-3",
        // still reach the OK button's own check.
        w->edt22->setText(QString::fromLatin1(c.text));
        w->btn46->click();
        EXPECT_EQ(w.dialogs->messages, QStringList{c.message});
        // The refusal comes before the confirmation: the user is not asked about a change that
        // cannot be made.
        EXPECT_TRUE(w.dialogs->questions.isEmpty());
        EXPECT_FALSE(w->Session->pending().test(kSystemUnit));
        // Only a number out of range is replaced in the field.
        if (c.message == range) {
            EXPECT_EQ(w->edt22->text(), QStringLiteral("7")) << "the id in use is put back";
        }
    }
}

TEST(SetId, GoesAheadOnlyOnAnExplicitYes) {
    struct Case {
        const char* name;
        std::deque<bool> answers;
        bool changed;
    };
    // An empty list of answers must count as a No, so that a dialog closed without a choice
    // changes nothing.
    const Case cases[] = {{"no answer", {}, false}, {"No", {false}, false}, {"Yes", {true}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connected conn;
        Window& w = conn.w;
        session::TestAccess::link(*w->Session).DeviceId = 0;
        // The unit's own id byte starts at 1, the value that must remain unless the answer is Yes.
        apptest::SetDeviceWide(*w.form, kIdByte, 1);
        w->ConnectedPortLocation = QStringLiteral("/dev/ttyUSB0");
        // id 12 on another port is no obstacle
        w->SearchHits[QStringLiteral("/dev/ttyUSB1")].set(11);
        w.dialogs->yesNoAnswers = c.answers;
        w->edt22->setText(QStringLiteral("12"));
        w->btn46->click();
        EXPECT_EQ(w.dialogs->questions, QStringList{QStringLiteral("Want to change device id?")});
        // This byte holds the id as the user types it, 12, while the link's DeviceId counts from
        // 0.
        EXPECT_EQ(w->SystemData().bytes[kIdByte], c.changed ? 12 : 1);
        EXPECT_EQ(w->Session->pending().test(kSystemUnit), c.changed);
        // The list and the wire id wait for the block to go out.
        EXPECT_EQ(w->cbb_deviceid->currentIndex(), 0);
        EXPECT_EQ(w->Session->link().DeviceId, 0);
    }
}

TEST(SetId, ListStaysWhileTheBlockCannotGo) {
    // The unit is asked for its device-wide bytes first; the wait for them is scaled down.
    Connected conn(Timing{}.scaled(0.1));
    Window& w = conn.w;
    w.dialogs->yesNoAnswers = {true};
    w->edt22->setText(QStringLiteral("12"));
    w->btn46->click();
    // The change is already queued after the Yes, though the bytes it needs are not there yet.
    ASSERT_TRUE(w->Session->pending().test(kSystemUnit));
    // This connection's device-wide bytes never came, and nobody answers for them: the block
    // is not sent.
    w->tmr_pulseframeTimer();
    // The session stays busy until the wait for the unit's bytes runs out.
    ASSERT_TRUE(apptest::WaitFor([&] { return !w->Session->busy(); }));
    // Without a successful read no block may go out, or the unit would get bytes that are not its
    // own.
    EXPECT_EQ(w.countSent(protocol::CmdSystemBlock), 0);
    EXPECT_EQ(w->cbb_deviceid->currentIndex(), 0);
    EXPECT_EQ(w->Session->link().DeviceId, 0);
}

// A Disconnect while the unit's device-wide bytes are awaited ends the change: nothing is
// written, nobody is told the unit was silent, and the next link starts clean.
TEST(SetId, ADisconnectWhileTheUnitIsReadEndsTheChange) {
    Connected conn(Timing{}.scaled(0.1));
    Window& w = conn.w;
    // Queues the change at the session directly, without the field and its question.
    ASSERT_TRUE(w->Session->changeDeviceWide(kIdByte, 12));
    // Set up before the pulse below starts the read, so that the link goes while the reply is
    // awaited.
    QTimer::singleShot(20, w.form.get(), [&] { w->Session->disconnectLink(); });
    w->tmr_pulseframeTimer(); // the unit is read first; the link goes meanwhile
    ASSERT_TRUE(apptest::WaitFor([&] { return !w->Session->link().LinkOpen; }));
    // Leaves time for anything late, such as a message about a silent unit, to show itself before
    // the checks.
    apptest::Idle(50);
    // The one read proves that the disconnect came after the change had started, not before.
    EXPECT_EQ(w.countSent(protocol::CmdSystemData), 1);
    EXPECT_EQ(w.countSent(protocol::CmdSystemBlock), 0);
    EXPECT_TRUE(w.dialogs->messages.isEmpty());
    EXPECT_FALSE(w->Session->busy());
    EXPECT_FALSE(w->Session->link().LinkOpen);

    apptest::OpenWithoutPort(*w.form);
    model::SystemData ones;
    // Every byte is 1, so a 12 left over from the dropped change would stand out in the block.
    ones.bytes.fill(1);
    // Gives the new connection the unit's bytes, so the block can go out without a read first.
    w->Session->storeUnitData(0, ones);
    w->Send_Data_toMCU(kSystemUnit);
    EXPECT_EQ(w.countSent(protocol::CmdSystemBlock), 1) << "nothing of the old change is left";
    EXPECT_EQ(w.sent.back().bytes[protocol::kOffPayload + kIdByte], 1);
}

TEST(SetId, KeyFilter) {
    Window w;
    w->tmr_boot->stop();
    w->edt22->clear();
    // Typed key by key, so each character meets the filter: only 1, 2 and 3 get through, and the
    // others are dropped without a message.
    QTest::keyClicks(w->edt22, QStringLiteral("1a-2 .3+"));
    EXPECT_EQ(w->edt22->text(), QStringLiteral("123"));
    // Backspace is no digit, yet the filter has to let it through.
    QTest::keyClick(w->edt22, Qt::Key_Backspace);
    EXPECT_EQ(w->edt22->text(), QStringLiteral("12"));
    EXPECT_TRUE(w.dialogs->messages.isEmpty());
    // The link is closed, so OK answers "Disconnect."; that message is the proof that Return ran
    // it.
    QTest::keyClick(w->edt22, Qt::Key_Return); // swallowed, and runs OK
    EXPECT_EQ(w.dialogs->messages, QStringList{QStringLiteral("Disconnect.")});
    EXPECT_EQ(w->edt22->text(), QStringLiteral("12"));
}

TEST(Broadcast, SwitchOnAndOff) {
    Window w;
    w->tmr_boot->stop();
    // The controls that have to be off while writes go to all units, and on again afterwards.
    const QList<QWidget*> unicast = {w->rzgrpbx4,
                                     w->cbb_load2dev,
                                     w->btn_load2dev,
                                     w->btn41,
                                     w->btn42,
                                     w->btn_save_onegrp2pc,
                                     w->btn_save_20grp2pc,
                                     w->btn_load_20grp2pc,
                                     w->cbb_TemperatureThr,
                                     w->btn_changetermthr};
    w->cbb_deviceid->setCurrentIndex(4);
    w->btn_broadcase->click();
    // While broadcasting, the link's id is 255, whatever the list shows.
    EXPECT_EQ(w->Session->link().DeviceId, 255);
    EXPECT_TRUE(w->Session->link().BroadcastMode);
    EXPECT_EQ(ButtonColour(w->btn_broadcase), QColor::fromRgb(kClGreen));
    for (QWidget* c : unicast)
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();

    // Another id in the list picks who answers the reads; the writes still reach all.
    w->cbb_deviceid->setCurrentIndex(2);
    // Setting the index from code does not send activated(), so the test sends it as a user's
    // choice would.
    emit w->cbb_deviceid->activated(2);
    EXPECT_EQ(w->Session->link().DeviceId, 255);

    w->btn_broadcase->click();
    EXPECT_FALSE(w->Session->link().BroadcastMode);
    // Switching off takes the id from the list as it stands now, index 2, not the 4 that was
    // chosen before the broadcast.
    EXPECT_EQ(w->Session->link().DeviceId, 2);
    EXPECT_EQ(ButtonColour(w->btn_broadcase), QColor::fromRgb(kBtnNormal));
    for (QWidget* c : unicast)
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    emit w->cbb_deviceid->activated(2);
    EXPECT_EQ(w->Session->link().DeviceId, 2);
    EXPECT_TRUE(w.dialogs->messages.isEmpty());
}

TEST(Broadcast, RefusedWhileConnected) {
    Connected c;
    Window& w = c.w;
    session::TestAccess::link(*w->Session).DeviceId = 3;
    w->btn_broadcase->click();
    // The refusal leaves everything as it was: the mode, the id 3 and the buttons that a broadcast
    // disables.
    EXPECT_EQ(w.dialogs->messages, QStringList{QStringLiteral("Please disconnect.")});
    EXPECT_FALSE(w->Session->link().BroadcastMode);
    EXPECT_EQ(w->Session->link().DeviceId, 3);
    EXPECT_TRUE(w->btn41->isEnabled());
}

TEST(Threshold, ConfirmRefuseOrNothingToSend) {
    struct Case {
        const char* name;
        bool open;
        int chosen; // -1: no item selected
        std::deque<bool> answers;
        bool asked;
        int stored; // byte 7 afterwards
        int shown;  // the list afterwards
        bool queued;
    };
    // Only a refused or unanswered question puts the list back to the stored 5. With no question
    // asked the list keeps what was chosen: -1 with nothing selected, 10 with the link closed.
    const Case cases[] = {
        {"Yes stores the choice", true, 10, {true}, true, 10, 10, true},
        {"No restores the list", true, 10, {false}, true, 5, 5, false},
        {"no answer restores the list", true, 10, {}, true, 5, 5, false},
        {"no threshold selected", true, -1, {true}, false, 5, -1, false},
        {"link closed", false, 10, {true}, false, 5, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connected conn;
        Window& w = conn.w;
        if (c.open)
            apptest::OpenWithoutPort(*w.form);
        else
            w->Session->closeLink();
        // The stored threshold starts at 5 and the choice is 10, so a 5 afterwards means that
        // nothing was changed.
        apptest::SetDeviceWide(*w.form, kThresholdByte, 5);
        w->cbb_TemperatureThr->setCurrentIndex(c.chosen);
        w.dialogs->yesNoAnswers = c.answers;
        w->btn_changetermthr->click();
        // The question needs both an open link and a selected item; the answer waiting in the
        // other rows must stay unused.
        EXPECT_EQ(w.dialogs->questions.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(w.dialogs->questions.front(),
                      QStringLiteral("Do you want to change the temperature threshold level?"));
        }
        EXPECT_EQ(w->SystemData().bytes[kThresholdByte], c.stored);
        EXPECT_EQ(w->cbb_TemperatureThr->currentIndex(), c.shown);
        // The block is queued only together with a changed byte, thus after a Yes alone.
        EXPECT_EQ(w->Session->pending().test(kSystemUnit), c.queued);
    }
}

// The meters come every 350 ms and nearly always repeat themselves. A repeat leaves the
// fields alone: a line edit given its own text again would move its cursor and repaint.
TEST(Meters, NewValuesAreShownARepeatLeavesTheFieldsAlone) {
    Connected conn;
    Window& w = conn.w;
    // The three values differ in size, so a field that showed its neighbour's value would be
    // noticed.
    std::vector<std::uint8_t> payload(protocol::kMeterPayload, 0);
    payload[protocol::meter::kOffValues] = 123;
    payload[protocol::meter::kOffValues + 1] = 45;
    payload[protocol::meter::kOffValues + 2] = 6;
    apptest::Deliver(*w.form, apptest::Reply(protocol::CmdMeter, payload));
    EXPECT_EQ(w->meterEdits[0]->text(), QStringLiteral("123"));
    EXPECT_EQ(w->meterEdits[1]->text(), QStringLiteral("45"));
    EXPECT_EQ(w->meterEdits[2]->text(), QStringLiteral("6"));

    // The cursor serves as the marker: setting the text "123" again would move it to 3, so a 0
    // after the repeat shows the field was not touched.
    for (QLineEdit* e : w->meterEdits)
        e->setCursorPosition(0);
    apptest::Deliver(*w.form, apptest::Reply(protocol::CmdMeter, payload));
    for (QLineEdit* e : w->meterEdits)
        EXPECT_EQ(e->cursorPosition(), 0) << e->objectName().toStdString();

    // One value changes and the rest repeat, which checks that fields are compared one by one and
    // not the reply as a whole.
    payload[protocol::meter::kOffValues] = 7;
    apptest::Deliver(*w.form, apptest::Reply(protocol::CmdMeter, payload));
    EXPECT_EQ(w->meterEdits[0]->text(), QStringLiteral("7"));
    EXPECT_EQ(w->meterEdits[1]->cursorPosition(), 0) << "a value that stayed is left alone";
}

// A device-wide change goes out on the unit's own bytes, read alone when this connection has
// none. That read takes a reply longer than 48 bytes, as the read chain does. Bytes that
// cannot go back to the unit safely change nothing; the user is told which, and the list
// shows the unit's own value again.
TEST(DeviceWide, TheUnitsOwnBytesDecide) {
    struct Case {
        const char* what;
        std::size_t payload; // of the unit's device-wide reply
        std::uint8_t id;     // its byte 3
        bool written;
        QStringList said;
    };
    // The first reply is 60 bytes long and has a good id, so it must be taken. The second has the
    // usual length but an id of 0, below the lowest valid id 1, so nothing may be written.
    const Case cases[] = {
        {"a reply longer than 48 bytes", 60, 1, true, {}},
        {"an id off the bus",
         protocol::kSystemDataPayload,
         0,
         false,
         {QStringLiteral("Device 1 holds values this program cannot change safely (device id 0). "
                         "Nothing was changed.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connected conn(Timing{}.scaled(0.1));
        Window& w = conn.w;
        std::vector<std::uint8_t> own(c.payload, 0);
        own[kIdByte] = c.id;
        own[kThresholdByte] = 5;
        // The hook in place records the sent frames. The new one calls it first, so that
        // countSent() and sent go on working.
        const auto record = w->Session->frameSentHook();
        w->Session->setFrameSentHook([&, record](std::span<const std::uint8_t> f) {
            record(f);
            if (f[protocol::kOffCommand] == protocol::CmdSystemData)
                QTimer::singleShot(1, w.form.get(), [&] {
                    apptest::Deliver(
                        *w.form, protocol::BuildReplyFrame(0, 0, protocol::CmdSystemData, 0, own));
                });
        });
        w->cbb_TemperatureThr->setCurrentIndex(10);
        w.dialogs->yesNoAnswers = {true};
        w->btn_changetermthr->click();
        w->tmr_pulseframeTimer(); // the unit is read, then the block goes or not
        ASSERT_TRUE(apptest::WaitFor([&] { return !w->Session->busy(); }));
        // One read is enough: the unit is not asked again, whether its bytes are taken or refused.
        EXPECT_EQ(w.countSent(protocol::CmdSystemData), 1);
        EXPECT_EQ(w.countSent(protocol::CmdSystemBlock), c.written ? 1 : 0);
        EXPECT_EQ(w.dialogs->messages, c.said);
        // The block sent is the unit's own bytes with the threshold alone changed: 10 in place of
        // 5, and the id still 1.
        if (c.written) {
            EXPECT_EQ(w.sent.back().bytes[protocol::kOffPayload + kThresholdByte], 10);
            EXPECT_EQ(w.sent.back().bytes[protocol::kOffPayload + kIdByte], 1);
        } else {
            // The choice of 10 is gone again: the list and the stored bytes both show the 5 the
            // unit reported.
            EXPECT_EQ(w->cbb_TemperatureThr->currentIndex(), 5);
            EXPECT_EQ(w->SystemData().bytes[kThresholdByte], 5);
        }
        // Refusing the bytes does not end the connection.
        EXPECT_TRUE(w->Session->link().LinkOpen);
    }
}

} // namespace
