// The window on USB HID, against the emulated unit behind the fake backend: finding and
// claiming the device, connecting by itself, plugging and unplugging, the reconnection
// attempts, reports both ways and their history.
#include "session_access.h"
#include "window_fixture.h"

#include "device/pty_host.h"
#include "link/hid_backend.h"
#include "link/hid_transport.h"
#include "link/serial_transport.h"
#include "protocol/hid_reports.h"
#include "usbsim/fake_hid_backend.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using apptest::Idle;
using apptest::WaitFor;
using apptest::Window;
using apptest::WindowOptions;
using Bytes = std::vector<std::uint8_t>;
using usbsim::FakeHidBackend;

// The longest a wait may last before its test fails. It is a ceiling and not a delay: a wait ends
// as soon as its condition holds.
constexpr int kPatienceMs = 5000;
const QString kDeviceName = QStringLiteral("AUDLINKHIDCTL07 (Serial=0000001)");

// One tenth of the real times. Tests that must outlast a timer compute the wait from w->timing(),
// so they stay right if this factor is changed.
Timing Fast() {
    return Timing{}.scaled(0.1);
}

WindowOptions WithUsb(std::shared_ptr<FakeHidBackend> usb, Timing t = Fast()) {
    WindowOptions o;
    o.timing = t;
    // Only the by-value parameter is moved from. The caller's own pointer stays valid, and with it
    // the test plugs, unplugs and inspects the same backend that the window uses.
    o.hid = std::move(usb);
    return o;
}

// Polls only when the test says so: each batch is the test's own.
Timing ManualPolling() {
    Timing t = Fast();
    // Ten minutes in milliseconds, longer than these tests run, so the timer does not poll between
    // their own calls of hidctlPoll. It is set after the scaling; set before it, the value would
    // shrink to one minute.
    t.hidPoll = 600000;
    return t;
}

// The same kind of device as the recognised one, differing in path and serial number alone. It
// shows that being of the kind is not enough to be opened.
transport::HidDeviceInfo OtherSerial() {
    transport::HidDeviceInfo d = usbsim::RecognisedDeviceInfo();
    d.path = "/dev/hidraw-fake1";
    d.serial = "0000002";
    return d;
}

transport::HidDeviceInfo Keyboard() {
    return {"/dev/hidraw-fake2", "USB Keyboard", "", 0x046d, 0xc31c};
}

// The bytes are copied inside the callback, so the result stays usable after withBus has returned
// and the emulator goes on changing its own image.
Bytes WorkingGroup(FakeHidBackend& usb) {
    return usb.emulator().withBus([](device::DeviceBus& bus) {
        const auto& bytes = bus.devices().at(0).working.bytes;
        return Bytes(bytes.begin(), bytes.end());
    });
}

Bytes Image(TForm1& w) {
    return Bytes(w.GroupImage.bytes.begin(), w.GroupImage.bytes.end());
}

QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

QStringList History(TForm1& w) {
    return Items(w.HistoryListBox);
}

// The history line of a written report: "W", the report id, two spaces, then every further
// byte in lower-case hexadecimal, each followed by a space.
QString WriteLine(const Bytes& report) {
    // The bytes 00 a5 5a give "W 00  a5 5a " with the trailing space kept, because the comparisons
    // are exact. The report must hold at least its id, since report[0] is read without a check.
    QString line = QStringLiteral("W %1  ").arg(report[0], 2, 16, QLatin1Char('0'));
    for (std::size_t k = 1; k < report.size(); ++k)
        line += QStringLiteral("%1 ").arg(report[k], 2, 16, QLatin1Char('0'));
    return line;
}

// A frame of at most 64 bytes as its output report: report id 0, the frame, zeros.
Bytes ReportOf(const Bytes& frame, std::size_t from = 0) {
    Bytes r(65, 0);
    // The subtraction is unsigned, so from must not lie beyond the end of the frame. With a frame
    // of 642 bytes and from at 640, n is 2 and the remaining 62 bytes of the report stay zero.
    const std::size_t n = std::min<std::size_t>(64, frame.size() - from);
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(from), n, r.begin() + 1);
    return r;
}

int CountStartingWith(const QStringList& lines, const QString& start) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const QString& l) { return l.startsWith(start); }));
}

bool ListsEnabled(TForm1& w) {
    return w.cbb_comport->isEnabled() && w.cbb_deviceid->isEnabled();
}

// Not the negation of ListsEnabled: with one list enabled and the other disabled both functions
// return false, so a half-switched window fails either check.
bool ListsDisabled(TForm1& w) {
    return !w.cbb_comport->isEnabled() && !w.cbb_deviceid->isEnabled();
}

TEST(UsbHid, StartUpWithTheDeviceAttachedConnectsOverUsbAndReadsTheDevice) {
    auto usb = std::make_shared<FakeHidBackend>();
    WindowOptions o = WithUsb(usb);
    // A serial port is listed and the start-up search is left to run: the USB device is
    // there first, so the search must not run.
    o.ports = {QStringLiteral("/nonexistent/ttyUSB9")};
    o.bootSearch = true;
    Window w(o);

    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kPatienceMs));
    EXPECT_EQ(w->Session->link().DeviceLink, session::TransportKind::Usb);
    EXPECT_EQ(w->Session->link().PortNumber, session::kUsbPortNumber);
    EXPECT_TRUE(w->Link.UsbMode);
    EXPECT_EQ(w->Link.HidDeviceSlot, 0);
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Disconnect"));
    const std::vector<int> chain = {protocol::CmdVersion, protocol::CmdPresetNames,
                                    protocol::CmdSystemData, protocol::CmdGroup};
    const std::vector<int> commands = w.commands();
    // The size has to be asserted first, because the next check steps four places past begin().
    // Only the first four commands are compared, as further requests may have followed by then.
    ASSERT_GE(commands.size(), chain.size());
    EXPECT_EQ(std::vector<int>(commands.begin(), commands.begin() + 4), chain);
    EXPECT_EQ(Image(*w.form), WorkingGroup(*usb));

    EXPECT_EQ(Items(w->DevListBox), QStringList{kDeviceName});
    const QStringList history = History(*w.form);
    ASSERT_FALSE(history.isEmpty());
    // The arrival is the very first line, so it was noted before any report of the connection was
    // written.
    EXPECT_EQ(history[0], QStringLiteral("Arrival of ") + kDeviceName);
    EXPECT_EQ(w->lbl_usbhid->text(), QStringLiteral("已接上设备."));
    EXPECT_TRUE(ListsDisabled(*w.form));

    // Long after the start-up timers: no search ran, nothing was probed.
    Idle(w->timing().boot + w->timing().closeSearch + 50);
    EXPECT_TRUE(w->rzgrpbx_sch_result->isHidden());
    EXPECT_TRUE(w->mmo_s_result->toPlainText().isEmpty());
    EXPECT_TRUE(w->cbb_comport->count() == 1 && w->Session->link().LinkOpen);
    // Every frame went out as one report, with its line in the history.
    const QStringList lines = History(*w.form);
    std::vector<QString> written;
    for (const QString& l : lines)
        if (l.startsWith(QStringLiteral("W ")))
            written.push_back(l);
    // Equal counts make the pairing by index below meaningful. A frame longer than 64 bytes would
    // have produced several lines and failed here.
    ASSERT_EQ(written.size(), w.sent.size());
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i], WriteLine(ReportOf(w.sent[i].bytes))) << i;
}

TEST(UsbHid, ThePollRunsOnceASecond) {
    auto usb = std::make_shared<FakeHidBackend>();
    // Unscaled times, since the interval itself is what is checked here.
    Window w(WithUsb(usb, Timing{}));
    EXPECT_TRUE(w->tmr_hidpoll->isActive());
    EXPECT_EQ(w->tmr_hidpoll->interval(), 1000);
    Window none(Fast());
    EXPECT_FALSE(none->tmr_hidpoll->isActive()) << "no backend, nothing to look at";
}

TEST(UsbHid, OnlyTheRecognisedDeviceIsOpened) {
    auto usb = std::make_shared<FakeHidBackend>(
        std::vector<transport::HidDeviceInfo>{Keyboard(), OtherSerial()}, device::BusOptions{});
    Window w(WithUsb(usb));
    ASSERT_TRUE(WaitFor([&] { return w->DevListBox->count() == 2; }, kPatienceMs));
    // The wait above ends as soon as both devices are listed. This pause leaves time for an
    // unwanted open to happen before the count of opens is expected to be zero.
    Idle(100);
    EXPECT_EQ(Items(w->DevListBox),
              (QStringList{QStringLiteral("USB Keyboard"),
                           QStringLiteral("AUDLINKHIDCTL07 (Serial=0000002)")}));
    EXPECT_EQ(usb->openCount(), 0) << "a listed device is never opened unless recognised";
    EXPECT_FALSE(w->Link.UsbMode);
    EXPECT_EQ(w->Link.HidDeviceSlot, kNoHidSlot);
    EXPECT_EQ(w->Link.HidDevice, nullptr);
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_EQ(CountStartingWith(History(*w.form), QStringLiteral("Arrival of ")), 2);
    EXPECT_EQ(w->lbl_usbhid->text(), QStringLiteral("已接上设备.")) << "it is of the kind";
    EXPECT_TRUE(ListsEnabled(*w.form)) << "nothing uses USB: the serial lists stay usable";
}

TEST(UsbHid, ADeviceThatCannotBeOpenedIsNotedAndTheProgramStaysSerial) {
    auto usb = std::make_shared<FakeHidBackend>();
    usb->setOpenFailure("Permission denied", 13);
    Window w(WithUsb(usb, ManualPolling()));
    ASSERT_TRUE(WaitFor([&] { return usb->openCount() > 0; }, kPatienceMs));
    // The number in parentheses is hexadecimal: the error 13 given to the backend appears as d.
    EXPECT_TRUE(History(*w.form).contains(
        QStringLiteral("OPEN ERROR: AUDLINKHIDCTL07 (Serial=0000001): Permission denied (d)")));
    EXPECT_FALSE(w->Link.UsbMode);
    EXPECT_EQ(w->Link.HidDeviceSlot, kNoHidSlot);
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_TRUE(ListsEnabled(*w.form));
    EXPECT_TRUE(w.sent.empty());
    // The user is told once for this plugging, with the way to the permission.
    ASSERT_EQ(w.dialogs->messages.size(), 1);
    const QString told = w.dialogs->messages[0];
    EXPECT_TRUE(told.startsWith(
        QStringLiteral("The USB unit AUDLINKHIDCTL07 (Serial=0000001) cannot be opened.\n"
                       "Permission denied\n")));
    EXPECT_TRUE(told.contains(QStringLiteral("70-tq710-hid.rules")));

    usb->plug(); // another device change: the same failure, told already
    w->hidctlDeviceChange();
    EXPECT_EQ(w.dialogs->messages.size(), 1);
    usb->unplug();
    // This poll lets the window see an empty listing before the device returns. Without it the
    // device would be back before the window had looked, and there would be no new plugging to
    // tell the user about.
    w->hidctlPoll();
    usb->plug();
    w->hidctlPoll();
    EXPECT_EQ(w.dialogs->messages.size(), 2) << "a new plugging is told again";
}

TEST(UsbHid, PluggingConnectsAndUnpluggingWarnsWithTheHistoryOfBoth) {
    auto usb = std::make_shared<FakeHidBackend>();
    // Unplugged before the window exists, so the start-up finds no device and the first arrival is
    // the one made in the loop.
    usb->unplug();
    Window w(WithUsb(usb, ManualPolling()));
    Idle(30);
    ASSERT_FALSE(w->Session->link().LinkOpen);
    EXPECT_EQ(w->Link.HidDeviceSlot, kNoHidSlot);
    EXPECT_TRUE(ListsEnabled(*w.form));

    // The second round starts from what the first removal left behind, with its warning still
    // shown. It therefore proves both that the clean-up allows another connection and that
    // connecting closes the warning.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        usb->plug();
        // Taken after the plugging and just before the poll, so the difference counts the listings
        // made by hidctlPoll and nothing else.
        const int listings = usb->enumerateCount();
        w->hidctlPoll();
        // The poll's own listing and one device-change report: the arrival that connected
        // was the batch's report.
        EXPECT_EQ(usb->enumerateCount() - listings, 2);
        EXPECT_TRUE(w->Session->link().LinkOpen) << "connected without a click";
        EXPECT_FALSE(w.warningShown()) << "Connect closes the warning";
        EXPECT_TRUE(ListsDisabled(*w.form));
        EXPECT_EQ(w->lbl_usbhid->text(), QStringLiteral("已接上设备."));
        ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kPatienceMs));
        EXPECT_EQ(Image(*w.form), WorkingGroup(*usb));

        usb->unplug();
        // The reader notices first, then the pump's next write fails.
        ASSERT_TRUE(WaitFor(
            [&] {
                // The 13 in these lines is hexadecimal again: 19 in decimal, which is ENODEV on
                // Linux, and not the 13 of a denied permission.
                const QStringList h = History(*w.form);
                return h.contains(QStringLiteral("READ ERROR: No such device (13)")) &&
                       h.contains(QStringLiteral("WRITE ERROR: No such device (13)"));
            },
            kPatienceMs));
        // Polling is manual here, so the removal is noticed through the listing at this call. It
        // notes the removal and leaves the link closed, the device released and the lists usable.
        w->hidctlPoll();
        EXPECT_TRUE(History(*w.form).contains(QStringLiteral("Removal of ") + kDeviceName));
        EXPECT_EQ(w->lbl_usbhid->text(), QStringLiteral("已移除设备."));
        EXPECT_TRUE(w.warningShown());
        EXPECT_FALSE(w->Session->link().LinkOpen);
        EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Connect"));
        EXPECT_TRUE(ListsEnabled(*w.form));
        EXPECT_FALSE(w->Link.UsbMode);
        EXPECT_EQ(w->Link.HidDevice, nullptr);
        EXPECT_EQ(w->Link.HidDeviceSlot, kNoHidSlot);
        EXPECT_TRUE(w->DevListBox->count() == 0);
    }
}

TEST(UsbHid, ADeviceThatNeverIdentifiesIsRetriedThreeTimesThenLeftToTheWatchdog) {
    device::BusOptions silent;
    // The unit is listed and can be opened, but it leaves requests unanswered, so the connection
    // gets no further than the version request.
    silent.faults.silent = true;
    auto usb = std::make_shared<FakeHidBackend>(silent);
    Window w(WithUsb(usb));
    ASSERT_TRUE(WaitFor([&] { return w.warningShown(); }, kPatienceMs));
    EXPECT_EQ(w.countSent(protocol::CmdVersion), 4) << "the first request and three retries";
    // The counter ends at 4, one more than the number of retries that were sent.
    EXPECT_EQ(w->Session->link().HidRetryCount, 4);
    // The retries came at the timer's pace, each a new Connect.
    std::vector<qint64> at;
    // Collects the send times of the version requests. The size is tested before the command byte
    // is read, because a sent piece may be too short to have one.
    for (const auto& s : w.sent)
        if (s.bytes.size() > protocol::kOffCommand &&
            s.bytes[protocol::kOffCommand] == protocol::CmdVersion)
            at.push_back(s.ms);
    // Four requests give three gaps to check. In the bound the multiplication comes before the
    // division; 9 / 10 on its own would be 0 in integers and the check would accept any gap.
    for (std::size_t i = 1; i < at.size(); ++i)
        // Coarse timers may fire up to a twentieth early.
        EXPECT_GE(at[i] - at[i - 1], w->timing().pacing.hidReconnect * 9 / 10) << i;
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Connect"));
    EXPECT_EQ(w->Link.HidDeviceSlot, kNoHidSlot);
    EXPECT_NE(w->Link.HidDevice, nullptr) << "the device stays claimed";
    // Five reconnect periods, long enough for a further retry to show itself if the timer were
    // still running.
    Idle(5 * w->timing().pacing.hidReconnect);
    EXPECT_EQ(w.countSent(protocol::CmdVersion), 4) << "no automatic retry after the watchdog";

    // Connect by hand goes over USB again.
    w->btn_connect->click();
    EXPECT_EQ(w->Session->link().DeviceLink, session::TransportKind::Usb);
    EXPECT_TRUE(w->Session->link().LinkOpen);
    // One request more than the four above, so the click sent a request at once and did not merely
    // reopen the link.
    EXPECT_EQ(w.countSent(protocol::CmdVersion), 5);
}

TEST(UsbHid, TheHistoryKeepsTheLatestThousandLinesWithTheNewestSelected) {
    Window w(Fast());
    for (int i = 0; i < 1005; ++i)
        w->AddToHistory(QStringLiteral("line %1").arg(i));
    ASSERT_EQ(w->HistoryListBox->count(), 1000);
    EXPECT_EQ(w->HistoryListBox->item(0)->text(), QStringLiteral("line 5"));
    EXPECT_EQ(w->HistoryListBox->currentRow(), 999);
    EXPECT_EQ(w->HistoryListBox->currentItem()->text(), QStringLiteral("line 1004"));
}

// Replies fed report by report, as the reader hands them over.
// A recognised device heard by the window, opened by nobody: its reports are fed by hand.
struct FedDevice {
    transport::HidTransport device{nullptr, usbsim::RecognisedDeviceInfo()};
    // The session and the window's Link keep separate pointers to the device. Both are set to the
    // same transport so that they agree on which device the fed reports belong to.
    explicit FedDevice(Window& w) {
        w->Session->setHidDevice(&device);
        w->Link.HidDevice = &device;
    }
};

TEST(UsbHid, RepliesAreRebuiltFromTheirReports) {
    Window w(Fast());
    FedDevice fed(w);
    // Splits a reply into its reports, feeds them in order and returns how many there were. Before
    // the first report no reply may be in progress, and before each later one it must be, so a
    // reply that ends too early or starts too late is caught at its report.
    const auto feed = [&](const Bytes& frame) {
        const auto reports = protocol::ReplyReports(frame);
        for (std::size_t k = 0; k < reports.size(); ++k) {
            EXPECT_TRUE(w->Link.HidDevice->HidFrameInProgress == (k > 0)) << k;
            w->ShowRead(reports[k]);
        }
        return reports.size();
    };
    // Any value but zero would do: the reset made by a complete reply can be seen only if the
    // count was not zero before.
    session::TestAccess::link(*w->Session).WatchdogCount = 5;
    EXPECT_EQ(feed(apptest::Reply(0x40, {})), 2u) << "a reply without payload";
    EXPECT_FALSE(w->Link.HidDevice->HidFrameInProgress);
    EXPECT_EQ(w->Session->link().WatchdogCount, 0) << "a complete reply";
    EXPECT_EQ(w->Link.HidDevice->HidReportCount, 1);

    // Seven is odd, so 256 neighbouring bytes all differ: byte 0 is 3 and byte 64 is 195. A lost
    // report, or two neighbours swapped, would therefore change the image.
    Bytes group(640);
    for (std::size_t k = 0; k < group.size(); ++k)
        group[k] = static_cast<std::uint8_t>(k * 7 + 3);
    EXPECT_EQ(feed(apptest::Reply(protocol::CmdGroup, group)), 12u);
    EXPECT_FALSE(w->Link.HidDevice->HidFrameInProgress);
    EXPECT_EQ(Image(*w.form), group);
    // One less than the twelve reports fed, just as the short reply above left 1 after two
    // reports.
    EXPECT_EQ(w->Link.HidDevice->HidReportCount, 11);
}

TEST(UsbHid, AHeaderDeclaringMoreThanAGroupStartsNoReply) {
    Window w(Fast());
    FedDevice fed(w);
    Bytes header = apptest::Reply(0x40, {});
    header.resize(64);
    // 2 * 256 + 129 is 641, one byte more than the 640 of a group and so the smallest length that
    // has to be refused.
    header[protocol::kOffLength] = 0x02; // 641, high byte first
    header[protocol::kOffLength + 1] = 0x81;
    session::TestAccess::link(*w->Session).WatchdogCount = 5;
    w->ShowRead(header);
    EXPECT_FALSE(w->Link.HidDevice->HidFrameInProgress) << "it would wait for reports without end";
    // A real reply after it is taken as usual.
    for (const auto& r : protocol::ReplyReports(apptest::Reply(0x40, {})))
        w->ShowRead(r);
    EXPECT_EQ(w->Session->link().WatchdogCount, 0);
}

TEST(UsbHid, AGroupWriteGoesOutAsThirteenReports) {
    auto usb = std::make_shared<FakeHidBackend>();
    Window w(WithUsb(usb));
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kPatienceMs));
    session::TestAccess::timer(*w->Session, "tmr_pulseframe")
        ->stop(); // nothing else is written meanwhile
    // Lets traffic already under way finish before the history and the sent frames are counted. A
    // late line would shift the positions compared below.
    Idle(30);
    std::array<std::uint8_t, 640> group{};
    // The values run from 255 down to 5 and start again every 251 bytes. None is zero, so payload
    // cannot be mistaken for padding, and since 251 is not a multiple of 64 the reports differ
    // from one another.
    for (std::size_t k = 0; k < group.size(); ++k)
        group[k] = static_cast<std::uint8_t>(255 - k % 251);
    // Serves as the index of the first new line. That holds while the history stays below its
    // thousand lines; beyond them old lines drop out and the positions move.
    const int before = w->HistoryListBox->count();
    const std::size_t sentBefore = w.sent.size();
    // Both pieces have been written by the time post returns, which is why the checks follow
    // without a wait.
    w->Session->post(protocol::Request::GroupWrite(0, protocol::CmdGroup, 0, group));

    ASSERT_EQ(w.sent.size(), sentBefore + 2) << "the header piece, then the body";
    const Bytes& head = w.sent[sentBefore].bytes;
    const Bytes& body = w.sent[sentBefore + 1].bytes;
    ASSERT_EQ(head.size(), 10u);
    ASSERT_EQ(body.size(), 642u);
    QStringList expected{WriteLine(ReportOf(head))};
    // The body of 642 bytes takes eleven reports, at offsets 0 to 640, the last carrying two
    // bytes. With the header's report and the repeated one that makes thirteen.
    for (std::size_t at = 0; at < body.size(); at += 64)
        expected << WriteLine(ReportOf(body, at));
    expected << expected.back(); // the last report once more
    ASSERT_EQ(expected.size(), 13);
    EXPECT_EQ(History(*w.form).mid(before), expected);
    ASSERT_TRUE(WaitFor([&] { return WorkingGroup(*usb) == Bytes(group.begin(), group.end()); },
                        kPatienceMs));
}

// A session keeps the transport it started with.
class UsbBesideSerial : public ::testing::Test {
protected:
    void SetUp() override {
        device::BusOptions bus;
        bus.baud = 0;
        // Assigned before anything can fail, because GoogleTest runs TearDown even after a fatal
        // failure in SetUp, and TearDown uses this pointer.
        port_ = std::make_unique<device::EmulatedPort>(bus);
        std::string error;
        ASSERT_TRUE(port_->start(error)) << error;
        // The backend starts with its device attached, so each test begins without USB and plugs
        // it in when it needs it.
        usb_->unplug();
    }
    void TearDown() override { port_->stop(); }
    QString portPath() const { return QString::fromStdString(port_->slavePath()); }

    std::unique_ptr<device::EmulatedPort> port_;
    std::shared_ptr<FakeHidBackend> usb_ = std::make_shared<FakeHidBackend>();
};

TEST_F(UsbBesideSerial, AnArrivalDuringASerialSessionIsShownButTakesNoFrames) {
    WindowOptions o = WithUsb(usb_, ManualPolling());
    o.demoPort = portPath();
    Window w(o);
    w->btn_connect->click();
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kPatienceMs));
    EXPECT_EQ(w->Session->link().DeviceLink, session::TransportKind::Serial);

    usb_->plug();
    w->hidctlPoll();
    EXPECT_TRUE(History(*w.form).contains(QStringLiteral("Arrival of ") + kDeviceName));
    // UsbMode says that a USB device is claimed, not what the session runs on: DeviceLink was
    // Serial a moment ago and the frames keep going to the port.
    EXPECT_TRUE(w->Link.UsbMode);
    EXPECT_NE(w->Link.HidDevice, nullptr);
    const std::size_t sent = w.sent.size();
    // Longer than the watchdog allows without replies: the serial device keeps answering.
    Idle(14 * w->timing().pacing.watchdogTick);
    EXPECT_GT(w.sent.size(), sent + 3);
    EXPECT_EQ(CountStartingWith(History(*w.form), QStringLiteral("W ")), 0)
        << "no frame of the serial session went to the USB device";
    EXPECT_TRUE(w->Session->link().LinkOpen);
    EXPECT_FALSE(w.warningShown());

    // Pulling the USB device out does not end the serial session either.
    usb_->unplug();
    w->hidctlPoll();
    Idle(14 * w->timing().pacing.watchdogTick);
    EXPECT_TRUE(w->Session->link().LinkOpen);
    EXPECT_FALSE(w.warningShown());

    // The next session takes USB once it is there.
    usb_->plug();
    w->hidctlPoll();
    // The transport is chosen when a session starts, so the serial session must end before USB can
    // be taken.
    w->btn_connect->click(); // disconnect
    w->btn_connect->click(); // connect
    EXPECT_EQ(w->Session->link().DeviceLink, session::TransportKind::Usb);
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kPatienceMs));
    EXPECT_GT(CountStartingWith(History(*w.form), QStringLiteral("W ")), 0);
}

TEST_F(UsbBesideSerial, AnArrivalDuringASearchLeavesItsProbesOnTheSerialPort) {
    WindowOptions o = WithUsb(usb_, ManualPolling());
    o.demoPort = portPath();
    Window w(o);
    // The click below returns only after the search is over, so the arrival has to be arranged
    // beforehand. The timer fires while the search runs, about three probe times into it.
    QTimer::singleShot(3 * w->timing().pacing.searchProbe, w.form.get(), [&] {
        usb_->plug();
        w->hidctlPoll();
    });
    w->btn41->click(); // the full search, 251 probes
    EXPECT_TRUE(w->Link.UsbMode) << "the device arrived during the search";
    EXPECT_EQ(CountStartingWith(History(*w.form), QStringLiteral("W ")), 0);
    EXPECT_TRUE(w->SearchHits[portPath()].test(0)) << "id 1 answered on the serial port";
    // The full number of probes, so the arrival neither cut the search short nor made it start
    // again.
    EXPECT_EQ(w.countSent(protocol::CmdMeter), 251) << "every probe went out on the port";
}

TEST_F(UsbBesideSerial, AUsbSessionNeverClosesASerialPortItDidNotOpen) {
    usb_->plug();
    Window w(WithUsb(usb_));
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, kPatienceMs));
    EXPECT_FALSE(w->Session->link().SerialOpen);
    // Some serial port is open behind the link's back; the USB session must leave it be.
    transport::SerialTransport other(5);
    ASSERT_TRUE(other.OpenSerialPort(portPath()));
    w->btn_connect->click(); // disconnect
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_TRUE(other.isOpen());
    w->btn_connect->click(); // connect: over USB again, still without touching it
    EXPECT_EQ(w->Session->link().DeviceLink, session::TransportKind::Usb);
    // The timer is stopped so that the count set next is judged once, by the direct call below.
    // This tries the second way a session ends, by the watchdog, after the first way, by the
    // button.
    session::TestAccess::timer(*w->Session, "tmr_disconnect")->stop();
    session::TestAccess::link(*w->Session).WatchdogCount = 100;
    w->tmr_disconnectTimer();
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_TRUE(other.isOpen());
    other.CloseSerialPort();
}

} // namespace
