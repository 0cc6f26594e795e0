// Replies that carry the device's settings, fed as a transport delivers them.
#include "session_access.h"
#include "window_fixture.h"

#include "model/defaults.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using apptest::Deliver;
using apptest::Reply;
using apptest::Window;

namespace {

// Copies the image byte for byte, so the payload is as long as the image and carries no header of
// its own.
std::vector<std::uint8_t> GroupPayload(const model::GroupImage& image) {
    return {image.bytes.begin(), image.bytes.end()};
}

// Builds a new image on each call, so a test can change its copy without touching the next one.
model::GroupImage Factory() {
    model::GroupImage image;
    model::Init_value(image);
    return image;
}

// change edits the device's image before it is sent, and check looks at the window after the
// reply. The checks that hold for every reply stand in the test body.
struct RefreshCase {
    const char* name;
    std::function<void(model::GroupImage&)> change;
    std::function<void(TForm1&)> check;
};

// Cases are known by their names in the test list.
void PrintTo(const RefreshCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupReply : public ::testing::TestWithParam<RefreshCase> {};

// Sends the factory image with the case's change applied and compares the whole image, not just
// the changed bytes. Setting a slider from code emits valueChanged as a drag does, so a refresh
// could queue what it has just received; the check of pending() guards against that.
TEST_P(GroupReply, RefreshShowsTheDevice) {
    Window w;
    model::GroupImage device = Factory();
    GetParam().change(device);
    Deliver(*w.form, Reply(protocol::CmdGroup, GroupPayload(device)));
    EXPECT_EQ(w->GroupImage, device);
    EXPECT_EQ(w->Session->receiveBuffered(), 0u);
    EXPECT_FALSE(w->WritesHeld) << "a group reply releases the writes";
    EXPECT_FALSE(w->Session->pending().any()) << "the refresh queues back nothing";
    GetParam().check(*w.form);
}

const QColor kRed = QColor::fromRgb(kClRed);
// An output that is not muted, or a bass compensation that is off, shows the button face,
// after a refresh as after a click.
// (asked when a test runs: the palette is the application's only then).
QColor Normal() {
    return ButtonFace();
}

TEST(GroupReplyColours, AnOffSwitchLooksAsAfterItsClick) {
    Window w;
    // A new window starts with its writes held, as ShortRepliesAreDropped checks. They are
    // released here before the clicks.
    w->WritesHeld = false;
    const auto offByClick = [&](QPushButton* b) {
        b->click(); // on
        b->click(); // off again
        return ButtonColour(b);
    };
    const QColor muteOff = offByClick(w->btn_op_mute[0]);
    const QColor recoupOff = offByClick(w->btn_op2_bassp);
    // Had the second click not switched the mute off, the comparisons below would only compare red
    // with red.
    ASSERT_NE(muteOff, QColor::fromRgb(kClRed));
    Deliver(*w.form, Reply(protocol::CmdGroup, GroupPayload(Factory())));
    EXPECT_EQ(ButtonColour(w->btn_op_mute[0]), muteOff);
    // This button was never clicked. It must have the same colour as the one that was switched on
    // and off.
    EXPECT_EQ(ButtonColour(w->btn_op_mute[1]), muteOff);
    EXPECT_EQ(ButtonColour(w->btn_op2_bassp), recoupOff);
}

// Block 0 holds the main settings, and StripBlock(1) to StripBlock(3) belong to the output buttons
// at index 0 to 2. A change to strip 2 must therefore show at index 1 and leave its neighbours
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupReply,
    ::testing::Values(
        RefreshCase{
            "HighMuted",
            [](model::GroupImage& g) { g.setByte(model::StripBlock(1), model::strip::Mute, 1); },
            [](TForm1& w) {
                EXPECT_EQ(ButtonColour(w.btn_op_mute[0]), kRed);
                EXPECT_EQ(ButtonColour(w.btn_op_mute[1]), Normal());
                EXPECT_EQ(ButtonColour(w.btn_op_mute[2]), Normal());
            }},
        RefreshCase{
            "AnyNonZeroMuteShowsMuted",
            [](model::GroupImage& g) { g.setByte(model::StripBlock(3), model::strip::Mute, 2); },
            [](TForm1& w) { EXPECT_EQ(ButtonColour(w.btn_op_mute[2]), kRed); }},
        RefreshCase{"MidPolarityInverted",
                    [](model::GroupImage& g) {
                        g.setByte(model::StripBlock(2), model::strip::Polarity, 1);
                    },
                    [](TForm1& w) {
                        // Polarity 1 reads as "-" and 0 as "+"; the button beside it keeps the
                        // factory value.
                        EXPECT_EQ(w.btn_op_pol[1]->text(), QStringLiteral("-"));
                        EXPECT_EQ(w.btn_op_pol[0]->text(), QStringLiteral("+"));
                    }},
        RefreshCase{
            "LowRecoupOn",
            [](model::GroupImage& g) { g.setByte(model::StripBlock(3), model::strip::Recoup, 1); },
            [](TForm1& w) { EXPECT_EQ(ButtonColour(w.btn_op2_bassp), kRed); }},
        RefreshCase{"MainPolarityAndGainFromBlockZero",
                    [](model::GroupImage& g) {
                        g.setByte(0, model::strip::Polarity, 1);
                        g.setValue(0, model::strip::Gain, 250);
                    },
                    [](TForm1& w) {
                        EXPECT_EQ(w.btn_in0_pol->text(), QStringLiteral("-"));
                        // One value is checked in three places: the slider takes 250 as it is, the
                        // label turns it into -10dB, and the image still holds 250, so moving the
                        // slider has not written back another value.
                        EXPECT_EQ(w.rztrckbr_ingain->value(), 250);
                        EXPECT_EQ(w.lbl28->text(), QStringLiteral("-10dB"));
                        EXPECT_EQ(w.GroupImage.valueOf(0, model::strip::Gain), 250);
                    }},
        RefreshCase{"BridgeModeTwoHidesTheMidButtons",
                    [](model::GroupImage& g) { g.setByte(0, model::strip::Bridge, 2); },
                    [](TForm1& w) {
                        EXPECT_TRUE(w.highmidbridge1->isChecked());
                        EXPECT_FALSE(w.NoBTL1->isChecked());
                        // Index 0 must keep its six buttons while index 1 loses them, which is why
                        // the expected value is d == 1.
                        for (int d = 0; d < 2; ++d) {
                            const auto at = static_cast<std::size_t>(d);
                            for (QPushButton* b :
                                 {w.btn_op_mute[at], w.btn_op_gain[at], w.btn_op_eq[at],
                                  w.btn_op_lim[at], w.btn_op_delay[at], w.btn_op_pol[at]})
                                EXPECT_EQ(b->isHidden(), d == 1) << b->objectName().toStdString();
                        }
                    }},
        RefreshCase{"UnknownBridgeModeKeepsTheMenu",
                    [](model::GroupImage& g) { g.setByte(0, model::strip::Bridge, 7); },
                    [](TForm1& w) {
                        // Mode 7 has no menu entry, so the earlier choice stays checked. The image
                        // keeps the 7: the refresh must not replace a value it cannot show.
                        EXPECT_TRUE(w.NoBTL1->isChecked());
                        EXPECT_EQ(w.GroupImage.byteOf(0, model::strip::Bridge), 7);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Puts the window into the states a reply has to undo: another channel, a visible transfer bar
// with its timer running, and an open limit box. Then it checks that the pump and the watchdog
// have been started.
TEST(GroupReplyFlow, PanelBackOnMainTimersAndBox) {
    Window w;
    apptest::OpenWithoutPort(*w.form);
    w->btn_op_eq[0]->click();
    ASSERT_EQ(w->CurrentChannel, 1);
    w->rzgrpbx_data_tx_bar->show();
    w->tmr_prgrsbr->start();
    w->grpbx_limit->show();
    Deliver(*w.form, Reply(protocol::CmdGroup, GroupPayload(Factory())));
    EXPECT_EQ(w->CurrentChannel, 0);
    EXPECT_EQ(w->lbl_cur_ch->text(), QStringLiteral("Current : MAIN "));
    EXPECT_EQ(ButtonColour(w->btn_in0_eq), QColor::fromRgb(kClYellow));
    // isHidden reports the widget's own state and does not depend on its window being on screen,
    // as isVisible would.
    EXPECT_TRUE(w->grpbx_limit->isHidden());
    EXPECT_TRUE(w->rzgrpbx_data_tx_bar->isHidden());
    EXPECT_FALSE(w->tmr_prgrsbr->isActive());
    EXPECT_TRUE(w->Session->pumpRunning());
    EXPECT_TRUE(w->Session->watchdogRunning());
    // From here on an edit is queued.
    w->NoBTL1Click();
    // The bridge mode is kept in block 0, so the menu handler must queue that block. It could not
    // be expected to while the writes were held.
    EXPECT_TRUE(w->Session->pending().test(0));
}

TEST(GroupReplyFlow, SplitDeliveryIsDispatchedOnceComplete) {
    Window w;
    model::GroupImage device = Factory();
    device.setByte(model::StripBlock(1), model::strip::Mute, 1);
    const auto frame = Reply(protocol::CmdGroup, GroupPayload(device));
    // Cuts the frame after 300 bytes, inside the payload. The first part starts with a proper
    // header, so it must be kept and not dropped as noise.
    const std::vector<std::uint8_t> first(frame.begin(), frame.begin() + 300);
    const std::vector<std::uint8_t> rest(frame.begin() + 300, frame.end());
    Deliver(*w.form, first);
    EXPECT_EQ(w->Session->receiveBuffered(), 300u) << "an incomplete reply is kept";
    // The first part already carries the header and the command. Acting on these alone would
    // release the writes too early.
    EXPECT_TRUE(w->WritesHeld);
    Deliver(*w.form, rest);
    EXPECT_EQ(w->Session->receiveBuffered(), 0u);
    EXPECT_EQ(w->GroupImage, device);
    EXPECT_FALSE(w->WritesHeld);
}

TEST(GroupReplyFlow, ShortRepliesAreDropped) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // A 639-byte group is short even when bytes of the next frame make the buffer long enough:
    // those bytes are no payload.
    std::vector<std::uint8_t> shortGroup =
        Reply(protocol::CmdGroup, std::vector<std::uint8_t>(639, 0x11));
    std::vector<std::uint8_t> withTail = shortGroup;
    const auto meter = Reply(protocol::CmdMeter, std::vector<std::uint8_t>(8, 0x22));
    withTail.insert(withTail.end(), meter.begin(), meter.end());
    const Case cases[] = {{"short", shortGroup}, {"short with a following frame", withTail}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        const model::GroupImage before = w->GroupImage;
        // Starts from a value other than 0, so that the 0 found afterwards can only come from the
        // delivery.
        session::TestAccess::link(*w->Session).WatchdogCount = 7;
        Deliver(*w.form, c.bytes);
        EXPECT_EQ(w->GroupImage, before);
        EXPECT_TRUE(w->WritesHeld);
        EXPECT_FALSE(w->Session->pumpRunning());
        EXPECT_EQ(w->Session->receiveBuffered(), 0u);
        EXPECT_EQ(w->Session->link().WatchdogCount, 0)
            << "a complete frame still shows the link alive";
    }
}

// Runs once with the kind byte of a read in place of a reply and once with 0xAB as the end byte.
// Either fault alone must keep the handler from running, and the frame must not stay in the
// buffer.
TEST(GroupReplyFlow, NotDispatchedWithoutReplyMarkerOrEndByte) {
    for (bool badEnd : {false, true}) {
        SCOPED_TRACE(badEnd);
        Window w;
        model::GroupImage device = Factory();
        // With factory values alone the image sent could equal the one the window already has, and
        // the comparison after the delivery would prove nothing.
        device.setByte(model::StripBlock(1), model::strip::Mute, 1);
        auto frame =
            Reply(protocol::CmdGroup, GroupPayload(device), 0, badEnd ? 0xAB : protocol::kEndByte);
        if (!badEnd)
            frame[protocol::kOffKind] = protocol::kKindRead;
        Deliver(*w.form, frame);
        EXPECT_NE(w->GroupImage, device);
        EXPECT_EQ(w->Session->receiveBuffered(), 0u);
    }
}

TEST(GroupReplyFlow, BroadcastModeReturnsToTheBroadcastId) {
    Window w;
    session::TestAccess::link(*w->Session).BroadcastMode = true;
    // Id 4 stands for a device that has been addressed singly. In broadcast mode the group reply
    // must set the id back to 255.
    session::TestAccess::link(*w->Session).DeviceId = 4;
    Deliver(*w.form, Reply(protocol::CmdGroup, GroupPayload(Factory())));
    EXPECT_EQ(w->Session->link().DeviceId, 255);
}

TEST(GroupReplyFlow, NoiseIsDropped) {
    Window w;
    // The three A5 bytes would open a frame if they came first. Behind a stray 00 they are dropped
    // with it and not kept as a beginning.
    Deliver(*w.form, {0x00, 0xA5, 0xA5, 0xA5});
    EXPECT_EQ(w->Session->receiveBuffered(), 0u);
}

// currentGroup is what the device sends and storedGroup what the window keeps. A slot or threshold
// item of -1 means that nothing is selected.
struct SystemCase {
    int currentGroup;
    int storedGroup;
    int slot;
    int threshold;
    int thresholdItem;
};

TEST(SystemDataReply, SelectionsAndTheGroupRequest) {
    // Group 21 is out of range and is stored as 0, whereas 12 is kept although it has no slot.
    // Group 0 selects slot 0, as group 1 would be expected to by its number. Threshold 30 still
    // has an item and 31 has none.
    const SystemCase cases[] = {
        {3, 3, 2, 5, 5}, {0, 0, 0, 0, 0}, {21, 0, 0, 30, 30}, {12, 12, -1, 31, -1}, {8, 8, 7, 1, 1},
    };
    for (const SystemCase& c : cases) {
        SCOPED_TRACE(c.currentGroup);
        Window w;
        apptest::OpenWithoutPort(*w.form);
        // Counts selections that look like the user's. Qt emits activated only for those, so a
        // reply that sets the lists must leave the count at 0.
        int activated = 0;
        for (QComboBox* list : {w->cbb_load2dev, w->cbb_save2dev, w->cbb_TemperatureThr})
            QObject::connect(list, &QComboBox::activated, [&] { ++activated; });
        std::vector<std::uint8_t> payload(48, 0);
        // Gives each byte a value that tells its position, so byte 3 must arrive as 103 and byte
        // 47 as 147. Bytes 0 and 7 are then replaced by the case's own values.
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<std::uint8_t>(i + 100);
        payload[0] = static_cast<std::uint8_t>(c.currentGroup);
        payload[7] = static_cast<std::uint8_t>(c.threshold);
        Deliver(*w.form, Reply(protocol::CmdSystemData, payload));
        EXPECT_EQ(w->SystemData().bytes[0], c.storedGroup);
        EXPECT_EQ(w->SystemData().bytes[3], 103);
        EXPECT_EQ(w->SystemData().bytes[47], 147);
        EXPECT_EQ(w->cbb_load2dev->currentIndex(), c.slot);
        EXPECT_EQ(w->cbb_save2dev->currentIndex(), c.slot);
        EXPECT_EQ(w->cbb_TemperatureThr->currentIndex(), c.thresholdItem);
        EXPECT_EQ(activated, 0);
        ASSERT_EQ(w.sent.size(), 1u);
        EXPECT_EQ(apptest::Hex(w.sent[0].bytes), "A5 A5 A5 00 A2 00 28 00 00 00 8A AA");
        EXPECT_EQ(w->Session->receiveBuffered(), 0u);
    }
}

TEST(SystemDataReply, ShortReplyChangesNothing) {
    Window w;
    apptest::OpenWithoutPort(*w.form);
    Deliver(*w.form, Reply(protocol::CmdSystemData, std::vector<std::uint8_t>(47, 9)));
    // The payload is all 9, so a 0 here shows that nothing was copied before the length was
    // checked.
    EXPECT_EQ(w->SystemData().bytes[1], 0);
    EXPECT_TRUE(w.sent.empty());
    EXPECT_EQ(w->Session->receiveBuffered(), 0u);
}

} // namespace

// Every handler of the dispatch table runs only on a reply that carries its whole payload;
// one byte less and the reply is dropped. The meter reply still counts as a sign of the
// device for the id search.
TEST(Dispatch, EachHandlerTakesOnlyAWholePayload) {
    struct Case {
        protocol::ReplyHandler handler;
        std::function<std::vector<std::uint8_t>(std::size_t)> payload; // of the given length
        std::function<bool(Window&)> ran;
        // What makes the handler listen, and the index its reply carries.
        std::function<void(Window&)> setUp = [](Window&) {};
        std::uint8_t index = 0;
    };
    const auto bytes = [](std::uint8_t fill) {
        // Captures fill by value, because the inner function is called long after the outer one
        // has returned. A reference would dangle.
        return [fill](std::size_t n) { return std::vector<std::uint8_t>(n, fill); };
    };
    const auto sent = [](int command) {
        return [command](Window& w) { return w.countSent(command) == 1; };
    };
    // Each handler is known by an effect it leaves behind. Three of them are links of the read
    // chain: the version reply asks for the names, the names for the system data, and the system
    // data for the group.
    const Case cases[] = {
        {protocol::ReplyHandler::SystemData, bytes(1), sent(protocol::CmdGroup)},
        {protocol::ReplyHandler::PresetNames, bytes('A'), sent(protocol::CmdSystemData)},
        {protocol::ReplyHandler::OneGroup, bytes(0), [](Window& w) { return !w->WritesHeld; }},
        // A stored group is taken only while the twenty are read, once it was asked for.
        {protocol::ReplyHandler::StoredGroup, bytes(3),
         [](Window& w) { return w->RecordList.size() == 1; },
         [](Window& w) {
             ASSERT_TRUE(w->Session->readAllGroups());
             // Calls the timer's handler directly instead of waiting for it, so the request for
             // group 1 is already out when the replies arrive.
             w->Session->tmr_apply20grpTimer();
             ASSERT_EQ(w.countSent(protocol::CmdStoredGroup), 1);
         },
         1},
        {protocol::ReplyHandler::Meter, bytes(7),
         [](Window& w) { return w->lbl_attenuation->text() == QStringLiteral("7 dB"); }},
        {protocol::ReplyHandler::Version,
         [](std::size_t n) {
             // Takes the first n bytes of the identification itself, so the short payload is wrong
             // in its length alone. n must not exceed the length of that text.
             return std::vector<std::uint8_t>(protocol::kIdentification,
                                              protocol::kIdentification + n);
         },
         sent(protocol::CmdPresetNames)},
    };
    // Walks the real table, so an entry with a new handler fails here until it gets a case above.
    for (const protocol::DispatchEntry& e : protocol::DispatchTable) {
        const protocol::DispatchEntry* entry = &e;
        SCOPED_TRACE(std::string(entry->name));
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case& x) { return x.handler == entry->handler; });
        ASSERT_NE(c, std::end(cases)) << "a handler without a case";
        Window w;
        apptest::OpenWithoutPort(*w.form); // frames go to the recorder only
        // An assertion inside setUp leaves only that function. This wrapper carries the failure on
        // and stops the test.
        ASSERT_NO_FATAL_FAILURE(c->setUp(w));
        // The length must be at least 1: the subtraction is unsigned, and 0 would wrap round to a
        // huge payload.
        Deliver(*w.form, Reply(entry->command, c->payload(entry->payloadLength - 1u), c->index));
        EXPECT_FALSE(c->ran(w)) << "a short reply reached its handler";
        EXPECT_EQ(w->Session->receiveBuffered(), 0u);
        // Goes to the same window as the short reply, so it also shows that the dropped frame did
        // not stop the handler from listening. For effects counted in frames, exactly one must
        // have gone out.
        Deliver(*w.form, Reply(entry->command, c->payload(entry->payloadLength), c->index));
        EXPECT_TRUE(c->ran(w));
        w->Session->closeLink();
    }
}
