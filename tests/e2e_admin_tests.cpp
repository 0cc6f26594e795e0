// Device administration against dspsim: the id searches over one or two buses, setting a
// device's id, broadcast mode and the temperature threshold. The emulator answers at once
// and the window's timing is scaled down; the tests wait for what they expect.
#include "session_access.h"
#include "sim_process.h"
#include "window_fixture.h"

#include "device/device.h"
#include "protocol/reply_frame.h"
#include "protocol/request.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Texts as text in failure reports.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using apptest::Sim;
using apptest::WaitFor;
using apptest::Window;
using apptest::WindowOptions;

namespace {

constexpr int kChainMs = 6000;
// Probes of 25 ms, so that a full search of one port takes about 6 s; the received bytes
// are collected for 2 ms only, which leaves most of a probe for the reply to arrive even on
// a loaded machine or under the sanitizers.
const Timing kSearch = [] {
    Timing t = Timing{}.scaled(0.25);
    t.pacing.serialQuiet = 2;
    return t;
}();
// Connected runs: a watchdog of 13 x 50 ms.
const Timing kFast = Timing{}.scaled(0.2);
constexpr int kSearchMs = 60000;

QStringList Unpaced(QStringList more) {
    return QStringList{QStringLiteral("--baud"), QStringLiteral("0")} + more;
}
QStringList Ids(const char* ids, QStringList more = {}) {
    return Unpaced(QStringList{QStringLiteral("--ids"), QString::fromLatin1(ids)} + more);
}

bool IsMeter(std::span<const std::uint8_t> f) {
    return f.size() > protocol::kOffCommand && f[protocol::kOffCommand] == protocol::CmdMeter;
}

class Admin : public testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Window> w;
    // Every meter request of a search, with the port it went to.
    std::vector<std::pair<QString, int>> probes;
    std::vector<std::pair<int, std::function<void()>>> atProbe;

    void open(const QStringList& ports, const Timing& timing, bool bootSearch = false) {
        w = std::make_unique<Window>(WindowOptions{
            timing, ports, dir.filePath(QStringLiteral("trace")), {}, bootSearch, {}});
        auto record = win()->Session->frameSentHook();
        win()->Session->setFrameSentHook([this, record](std::span<const std::uint8_t> f) {
            record(f);
            if (!win()->SearchRunning || !IsMeter(f))
                return;
            probes.emplace_back(win()->Session->location(), f[protocol::kOffDeviceId]);
            // Acts from the event loop, while the search waits for this probe's reply.
            for (auto& [n, fn] : atProbe)
                if (n == static_cast<int>(probes.size()))
                    QTimer::singleShot(0, win().form.get(), fn);
        });
    }
    // Runs fn while the search waits for its n-th probe (1-based).
    void whileProbing(int n, std::function<void()> fn) { atProbe.emplace_back(n, std::move(fn)); }

    Window& win() { return *w; }
    QString memo() { return win()->mmo_s_result->toPlainText(); }
    bool areasEnabled() {
        return win()->grp1->isEnabled() && win()->grp2->isEnabled() && win()->rzgrpbx5->isEnabled();
    }
    // The probes of wire ids 0 to count - 1 on one port.
    static std::vector<std::pair<QString, int>> sweep(const QString& port, int count) {
        std::vector<std::pair<QString, int>> s;
        for (int i = 0; i < count; ++i)
            s.emplace_back(port, i);
        return s;
    }
    // Connected, and this connection's group read back.
    bool connect() {
        win()->WritesHeld = true;
        win()->btn_connect->click();
        return WaitFor([&] { return win().ready(); }, kChainMs);
    }
    // Frames sent from position `from` on with this command.
    std::vector<std::vector<std::uint8_t>> sentSince(std::size_t from, int command) {
        std::vector<std::vector<std::uint8_t>> out;
        for (std::size_t i = from; i < win().sent.size(); ++i)
            if (win().sent[i].bytes[protocol::kOffCommand] == command)
                out.push_back(win().sent[i].bytes);
        return out;
    }
};

TEST_F(Admin, FullSearchListsEveryPortProbingFromTheLast) {
    Sim a(Ids("1,5"));
    Sim b(Ids("10"));
    open({a.path(), b.path()}, kSearch);
    bool disabledDuring = false;
    whileProbing(300, [&] {
        disabledDuring =
            !win()->grp1->isEnabled() && !win()->grp2->isEnabled() && !win()->rzgrpbx5->isEnabled();
    });
    win()->btn41->click();

    EXPECT_EQ(memo(), "\n" + a.path() + "--Device ID:1 , 5 , \n" + b.path() + "--Device ID:10 , ");
    auto expected = sweep(b.path(), 251);
    const auto onA = sweep(a.path(), 251);
    expected.insert(expected.end(), onA.begin(), onA.end());
    EXPECT_EQ(probes, expected);
    EXPECT_TRUE(disabledDuring);
    EXPECT_TRUE(areasEnabled());
    EXPECT_TRUE(win()->rzgrpbx_searchID->isHidden());
    EXPECT_EQ(win()->rzprgrsbr_searchid->value(), 100);
    EXPECT_FALSE(win()->rzgrpbx_sch_result->isHidden());
    EXPECT_EQ(win()->rzgrpbx_sch_result->pos(), QPoint(6, 411));
    EXPECT_FALSE(win()->Session->link().LinkOpen);
    EXPECT_EQ(win()->Session->link().PortNumber, -1);
    EXPECT_TRUE(win().dialogs->messages.isEmpty());
}

TEST_F(Admin, QuickSearchAtStartUpSelectsTheFirstIdAndItsBoxCloses) {
    Sim sim(Ids("5,10"));
    open({sim.path()}, kSearch, true);
    bool onlyStripAndEditorDisabled = false;
    whileProbing(5, [&] {
        onlyStripAndEditorDisabled =
            win()->grp1->isEnabled() && !win()->grp2->isEnabled() && !win()->rzgrpbx5->isEnabled();
    });
    ASSERT_TRUE(WaitFor([&] { return probes.size() == 11 && !win()->SearchRunning; }, kSearchMs));

    EXPECT_EQ(memo(), "\n" + sim.path() + "--Device ID:5 , 10 , ");
    EXPECT_EQ(probes, sweep(sim.path(), 11));
    EXPECT_EQ(win()->cbb_deviceid->currentIndex(), 4);
    EXPECT_EQ(win()->Session->link().DeviceId, 4);
    EXPECT_TRUE(onlyStripAndEditorDisabled);
    EXPECT_FALSE(win()->rzgrpbx_sch_result->isHidden());
    ASSERT_TRUE(WaitFor([&] { return win()->rzgrpbx_sch_result->isHidden(); }));
    EXPECT_FALSE(win()->tmr_close_seach->isActive());
    EXPECT_TRUE(areasEnabled());
}

// The device answers on the first port of the list, while the last one is selected at
// start: the search picks the port with the id, and Connect goes there.
TEST_F(Admin, QuickSearchSelectsThePortItFoundTheDeviceOn) {
    Sim found(Ids("3"));
    Sim silent(Ids("1", {QStringLiteral("--silent")}));
    open({found.path(), silent.path()}, kSearch, true);
    ASSERT_EQ(win()->cbb_comport->currentText(), silent.path());
    ASSERT_TRUE(WaitFor([&] { return probes.size() == 22 && !win()->SearchRunning; }, kSearchMs));
    EXPECT_EQ(win()->cbb_deviceid->currentIndex(), 2);
    EXPECT_EQ(win()->cbb_comport->currentData().toString(), found.path());
    EXPECT_EQ(win()->SearchHits[found.path()].count(), 1u) << "hits are kept by port location";
    ASSERT_TRUE(WaitFor([&] { return win()->rzgrpbx_sch_result->isHidden(); }));
    ASSERT_TRUE(connect());
    EXPECT_FALSE(win().warningShown());
    EXPECT_EQ(win()->Session->location(), found.path());
}

// A port never probed reads "not searched", not as one where nothing answered; the port
// being probed says after which id Cancel came.
TEST_F(Admin, CancelShowsWhatWasFoundIncludingThePortBeingProbed) {
    Sim a(Ids("1,5"));
    Sim b(Ids("2,9"));
    open({a.path(), b.path()}, kSearch);
    // On B, probed first, the probes of wire ids 0-5 have gone out; A is never probed.
    whileProbing(6, [&] { win()->btn_searchid->click(); });
    win()->btn41->click();

    EXPECT_EQ(memo(), "\n" + a.path() + "--Device ID:(not searched)\n" + b.path() +
                          "--Device ID:2 , (cancelled after id 6)");
    EXPECT_EQ(probes, sweep(b.path(), 6));
    EXPECT_FALSE(win()->SearchCancelled);
    EXPECT_TRUE(areasEnabled());
    EXPECT_FALSE(win()->rzgrpbx_sch_result->isHidden());
}

namespace {

// What the program writes to the terminal through Qt's message handler while it lives.
class TerminalLog {
public:
    TerminalLog() {
        lines().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    ~TerminalLog() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }

private:
    QtMessageHandler previous_;
};

} // namespace

// A port that will not open is named on its result line, and only there: nothing goes to the
// terminal, in the search or when Connect is pressed on it.
TEST_F(Admin, PortThatCannotBeOpenedIsNotedAndTheOthersAreSearched) {
    Sim a(Ids("7"));
    Sim b(Ids("3"));
    const QString missing = dir.filePath(QStringLiteral("no-such-tty"));
    open({a.path(), missing, b.path()}, kSearch);
    const TerminalLog log;
    win()->btn_quicksearchClick();

    const QStringList lines = memo().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << memo().toStdString();
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[1], a.path() + "--Device ID:7 , ");
    const QString noted = missing + "--Device ID:(not searched: No port or in use. ";
    EXPECT_TRUE(lines[2].startsWith(noted) && lines[2].endsWith(QLatin1Char(')')) &&
                lines[2].size() > noted.size() + 1)
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], b.path() + "--Device ID:3 , ");
    auto expected = sweep(b.path(), 11);
    const auto onA = sweep(a.path(), 11);
    expected.insert(expected.end(), onA.begin(), onA.end());
    EXPECT_EQ(probes, expected);
    // The first port in list order decides, not the lowest id.
    EXPECT_EQ(win()->cbb_deviceid->currentIndex(), 6);
    EXPECT_TRUE(win().dialogs->messages.isEmpty());
    EXPECT_TRUE(areasEnabled());
    EXPECT_FALSE(win()->rzgrpbx_sch_result->isHidden());

    win()->cbb_comport->setCurrentIndex(win()->cbb_comport->findData(missing));
    win()->btn_connect->click();
    ASSERT_EQ(win().dialogs->messages.size(), 1);
    EXPECT_TRUE(win().dialogs->messages[0].startsWith(QStringLiteral("No port or in use.\n")));
    EXPECT_TRUE(TerminalLog::lines().filter(QStringLiteral("no-such-tty")).isEmpty())
        << TerminalLog::lines().join('\n').toStdString();
}

TEST_F(Admin, LateReplyIsNotCreditedToTheNextId) {
    // Nothing on the bus answers in time: wire id 2's reply comes while wire id 3 (the fourth
    // probe) waits for its own, as from a unit that answers after its probe has ended.
    Sim sim(Ids("3", {QStringLiteral("--silent")}));
    open({sim.path()}, kSearch);
    const std::vector<std::uint8_t> late = protocol::BuildReplyFrame(
        2, 0, protocol::CmdMeter, 0, std::vector<std::uint8_t>(protocol::kMeterPayload, 0));
    whileProbing(4, [&] { apptest::Deliver(*win().form, late); });
    win()->btn_quicksearchClick();

    EXPECT_EQ(memo(), "\n" + sim.path() + "--Device ID:");
    // The reply did come, during the probe of wire id 3.
    const QStringList lines = win().traceLines();
    const auto at = [&](const QString& what) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(what))
                return i;
        return qsizetype{-1};
    };
    const qsizetype reply = at(QStringLiteral("RX A5 A5 A5 02 52 00 2B"));
    ASSERT_GE(reply, 0);
    EXPECT_GT(reply, at(QStringLiteral("TX A5 A5 A5 03 A2 00 2B")));
    EXPECT_LT(reply, at(QStringLiteral("TX A5 A5 A5 04 A2 00 2B")));
}

TEST_F(Admin, NothingElseStartsWhileASearchRuns) {
    Sim sim(Ids("1"));
    open({sim.path()}, kSearch);
    win()->WritesHeld = false; // as after an earlier connection
    win()->cbb_load2dev->setCurrentIndex(0);
    win()->cbb_save2dev->setCurrentIndex(0);
    win()->cbb_TemperatureThr->setCurrentIndex(3);
    win()->btn42Click();
    win().dialogs->yesNoAnswers = std::deque<bool>(20, true);
    win().dialogs->fileAnswers = QStringList(20, dir.filePath(QStringLiteral("file")));

    struct Op {
        const char* name;
        std::function<void()> run;
    };
    TForm1& f = *win().form;
    const Op ops[] = {
        {"Connect", [&] { f.btn_connectClick(); }},
        {"preset load", [&] { f.btn_load2devClick(); }},
        {"preset save", [&] { f.btn_save2devClick(); }},
        {"save one group", [&] { f.btn_save_onegrp2pcClick(); }},
        {"load one group", [&] { f.btn_load_onegrp2pcClick(); }},
        {"save all groups", [&] { f.btn_save_20grp2pcClick(); }},
        {"load all groups", [&] { f.btn_load_20grp2pcClick(); }},
        {"threshold", [&] { f.btn_changetermthrClick(); }},
        {"set id", [&] { f.btn46Click(); }},
        {"Close", [&] { f.btn_s_closeClick(); }},
        {"close timer",
         [&] {
             f.btn42Click();
             f.tmr_close_seachTimer();
         }},
    };
    struct Seen {
        std::string name;
        std::size_t frames;
        qsizetype asked;
        bool disabled;
        bool connected;
    };
    std::vector<Seen> seen;
    const auto dialogsShown = [&] {
        const ScriptedDialogs& d = *win().dialogs;
        return d.questions.size() + d.messages.size() + d.fileDialogsAsked.size();
    };
    whileProbing(20, [&] {
        for (const Op& op : ops) {
            const std::size_t before = win().sent.size();
            const qsizetype shown = dialogsShown();
            op.run();
            seen.push_back({op.name, win().sent.size() - before, dialogsShown() - shown,
                            !win()->grp1->isEnabled() && !win()->grp2->isEnabled() &&
                                !win()->rzgrpbx5->isEnabled(),
                            win()->btn_connect->text() != QStringLiteral("Connect")});
        }
        win()->btn_searchid->click();
    });
    win()->btn41->click();

    ASSERT_EQ(seen.size(), std::size(ops));
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.frames, 0u);
        EXPECT_EQ(s.asked, 0);
        EXPECT_TRUE(s.disabled);
        EXPECT_FALSE(s.connected);
    }
    EXPECT_EQ(probes.size(), 20u);
    EXPECT_EQ(win().countSent(protocol::CmdMeter), 20) << "only the probes went out";
    EXPECT_TRUE(areasEnabled());
    // Once the search is over, Connect works.
    EXPECT_TRUE(connect());
}

TEST_F(Admin, NewIdTakesEffectOnceTheBlockIsSent) {
    Sim sim(Ids("1,7"));
    open({sim.path()}, kFast);
    win()->btn_quicksearchClick();
    ASSERT_EQ(memo(), "\n" + sim.path() + "--Device ID:1 , 7 , ");
    ASSERT_TRUE(connect());
    const auto& msgs = win().dialogs->messages;
    const auto& asked = win().dialogs->questions;

    // An id the search found on this port belongs to another device.
    win()->edt22->setText(QStringLiteral("7"));
    win()->btn46->click();
    EXPECT_EQ(msgs, QStringList{QStringLiteral("Device id 7 is already in use on this port.")});
    EXPECT_TRUE(asked.isEmpty());

    win()->edt22->setText(QStringLiteral("12"));
    win().dialogs->yesNoAnswers = {false};
    win()->btn46->click();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(win()->Session->pending().test(model::kSystemBlockUnit));

    const std::size_t from = win().sent.size();
    win().dialogs->yesNoAnswers = {true};
    win()->btn46->click();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(win()->cbb_deviceid->currentIndex(), 0) << "not before the block is out";
    ASSERT_TRUE(WaitFor([&] {
        return !sentSince(from, protocol::CmdSystemBlock).empty() &&
               sentSince(from, protocol::CmdMeter).size() >= 3;
    }));
    ASSERT_TRUE(apptest::WaitForMeterReply(*win().form, 2000, 11))
        << "the unit answers on its new id";
    std::size_t block = from;
    while (win().sent[block].bytes[protocol::kOffCommand] != protocol::CmdSystemBlock)
        ++block;
    const auto& frame = win().sent[block].bytes;
    EXPECT_EQ(frame[protocol::kOffDeviceId], 0) << "the block goes to the old id";
    EXPECT_EQ(frame[protocol::kOffPayload + 3], 12);
    for (std::size_t i = block + 1; i < win().sent.size(); ++i)
        EXPECT_EQ(win().sent[i].bytes[protocol::kOffDeviceId], 11) << i;
    EXPECT_EQ(win()->cbb_deviceid->currentIndex(), 11);
    EXPECT_EQ(win()->Session->link().DeviceId, 11);
    EXPECT_TRUE(win()->Session->link().LinkOpen);
    EXPECT_FALSE(win().warningShown());
    EXPECT_EQ(msgs.size(), 1);
}

TEST_F(Admin, BroadcastWritesReachEveryDeviceWhileTheSelectedOneAnswers) {
    Sim sim(Ids("1,5,10"));
    open({sim.path()}, kFast);
    win()->cbb_deviceid->setCurrentIndex(4);
    emit win()->cbb_deviceid->activated(4);
    win()->btn_broadcase->click();
    ASSERT_TRUE(win()->Session->link().BroadcastMode);
    ASSERT_TRUE(connect());
    for (const auto& s : win().sent) // the handshake and the read chain
        EXPECT_EQ(s.bytes[protocol::kOffDeviceId], 4);
    EXPECT_EQ(win()->Session->link().DeviceId, 255);

    const std::size_t from = win().sent.size();
    const int strip = model::StripBlock(model::High);
    win()->btn_op_mute[0]->click();
    const std::uint8_t muted = win()->GroupImage.byteOf(strip, model::strip::Mute);
    // The device-wide block would carry one device's id: it never goes to all of them.
    win().dialogs->yesNoAnswers = {true};
    win()->btn_changetermthrClick();
    session::TestAccess::pending(*win()->Session).set(model::kSystemBlockUnit);
    ASSERT_TRUE(WaitFor([&] {
        return !sentSince(from, protocol::CmdHighBlock).empty() &&
               sentSince(from, protocol::CmdMeter).size() >= 3;
    }));
    for (const auto& f : sentSince(from, protocol::CmdHighBlock))
        EXPECT_EQ(f[protocol::kOffDeviceId], 255);
    for (const auto& f : sentSince(from, protocol::CmdMeter))
        EXPECT_EQ(f[protocol::kOffDeviceId], 4);
    EXPECT_EQ(win().countSent(protocol::CmdSystemBlock), 0);
    EXPECT_TRUE(win().dialogs->questions.isEmpty());

    win()->btn_connect->click();
    win()->btn_broadcase->click();
    ASSERT_FALSE(win()->Session->link().BroadcastMode);
    for (const int id : {1, 5, 10}) {
        SCOPED_TRACE(id);
        ASSERT_NE(device::MakeDemoDevice(id).working.byteOf(strip, model::strip::Mute), muted);
        win()->cbb_deviceid->setCurrentIndex(id - 1);
        ASSERT_TRUE(connect());
        EXPECT_EQ(win()->GroupImage.byteOf(strip, model::strip::Mute), muted);
        win()->btn_connect->click();
    }
}

TEST_F(Admin, ThresholdConfirmedGoesToTheDeviceRefusedRestoresTheList) {
    Sim sim(Ids("1"));
    open({sim.path()}, kFast);
    ASSERT_TRUE(connect());
    ASSERT_NE(win()->cbb_TemperatureThr->currentIndex(), 10);
    const std::size_t from = win().sent.size();
    win()->cbb_TemperatureThr->setCurrentIndex(10); // "50'"
    win().dialogs->yesNoAnswers = {true};
    win()->btn_changetermthr->click();
    EXPECT_EQ(win()->SystemData().bytes[model::SystemData::kTemperatureThreshold], 10);
    ASSERT_TRUE(WaitFor([&] { return !sentSince(from, protocol::CmdSystemBlock).empty(); }));
    const auto frame = sentSince(from, protocol::CmdSystemBlock).front();
    EXPECT_EQ(frame[protocol::kOffDeviceId], 0);
    EXPECT_EQ(frame[protocol::kOffPayload + 7], 10);
    EXPECT_EQ(frame[protocol::kOffPayload + 3], 1);
    EXPECT_EQ(frame[protocol::kOffPayload + 0],
              win()->SystemData().bytes[model::SystemData::kCurrentGroup]);

    win()->cbb_TemperatureThr->setCurrentIndex(20);
    win().dialogs->yesNoAnswers = {false};
    win()->btn_changetermthr->click();
    EXPECT_EQ(win()->cbb_TemperatureThr->currentIndex(), 10);
    EXPECT_FALSE(win()->Session->pending().test(model::kSystemBlockUnit));

    // The device keeps what it was sent. The next connection writes only what it read.
    win()->btn_connect->click();
    EXPECT_FALSE(win()->Session->unitData(0));
    win()->cbb_TemperatureThr->setCurrentIndex(-1);
    ASSERT_TRUE(connect());
    EXPECT_TRUE(win()->Session->unitData(0));
    EXPECT_EQ(win()->cbb_TemperatureThr->currentIndex(), 10);
}

// The list points at another unit than the one connected: a change of device-wide data
// goes out on that unit's own bytes, read first and alone, never on the connected unit's.
TEST_F(Admin, DeviceWideChangeOfAnotherUnitGoesOnItsOwnBytes) {
    Sim sim(Ids("1,5"));
    open({sim.path()}, kFast);
    ASSERT_TRUE(connect());
    const int threshold = win()->cbb_TemperatureThr->currentIndex();
    const QString loadItem = win()->cbb_load2dev->itemText(0);
    win()->cbb_deviceid->setCurrentIndex(4); // "5", chosen by the user
    win()->cbb_deviceidChange();
    const std::size_t from = win().sent.size();
    win()->cbb_TemperatureThr->setCurrentIndex(12); // "46'"
    win().dialogs->yesNoAnswers = {true};
    win()->btn_changetermthr->click();
    ASSERT_TRUE(WaitFor([&] { return !sentSince(from, protocol::CmdSystemBlock).empty(); }));

    // Unit 5's device-wide data alone, not the read chain; then the block, to unit 5 alone.
    const auto reads = sentSince(from, protocol::CmdSystemData);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0][protocol::kOffDeviceId], 4);
    EXPECT_TRUE(sentSince(from, protocol::CmdGroup).empty());
    EXPECT_TRUE(sentSince(from, protocol::CmdPresetNames).empty());
    const auto blocks = sentSince(from, protocol::CmdSystemBlock);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0][protocol::kOffDeviceId], 4);
    EXPECT_EQ(blocks[0][protocol::kOffPayload + 3], 5) << "unit 5 keeps its own id";
    EXPECT_EQ(blocks[0][protocol::kOffPayload + 7], 12);
    EXPECT_EQ(win()->cbb_load2dev->itemText(0), loadItem) << "the lists stay as they are";
    EXPECT_TRUE(win().dialogs->messages.isEmpty());

    // What the two units hold now, asked of each.
    const auto five = apptest::Await<model::SystemData>(
        [&](session::Done<model::SystemData> d) { win()->Session->readSystemDataOf(4, d); });
    ASSERT_TRUE(five.ok());
    EXPECT_EQ(five.value->bytes[3], 5);
    EXPECT_EQ(five.value->bytes[7], 12);
    const auto one = apptest::Await<model::SystemData>(
        [&](session::Done<model::SystemData> d) { win()->Session->readSystemDataOf(0, d); });
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one.value->bytes[3], 1);
    EXPECT_EQ(one.value->bytes[7], threshold);
}

// Back to a unit read earlier on this connection, after another unit was read and changed:
// the change goes out on that unit's own bytes, not on those read last, and it keeps its id.
TEST_F(Admin, DeviceWideChangeBackOnAUnitReadEarlierGoesOnItsOwnBytes) {
    Sim sim(Ids("1,5"));
    open({sim.path()}, kFast);
    ASSERT_TRUE(connect());
    auto change = [&](int listIndex, int threshold) {
        win()->cbb_deviceid->setCurrentIndex(listIndex);
        win()->cbb_deviceidChange();
        const std::size_t from = win().sent.size();
        win()->cbb_TemperatureThr->setCurrentIndex(threshold);
        win().dialogs->yesNoAnswers = {true};
        win()->btn_changetermthr->click();
        EXPECT_TRUE(WaitFor([&] { return !sentSince(from, protocol::CmdSystemBlock).empty(); }));
        return from;
    };
    change(4, 12); // unit 5, read first and alone, "46'"
    const std::optional<model::SystemData> own = win()->Session->unitData(0);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->bytes[3], 1);
    const std::size_t from = change(0, 14); // unit 1 again, "42'"

    EXPECT_TRUE(sentSince(from, protocol::CmdSystemData).empty()) << "unit 1 was read already";
    const auto blocks = sentSince(from, protocol::CmdSystemBlock);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0][protocol::kOffDeviceId], 0);
    std::vector<std::uint8_t> expected(own->bytes.begin(), own->bytes.begin() + 8);
    expected[7] = 14;
    EXPECT_EQ(std::vector<std::uint8_t>(blocks[0].begin() + protocol::kOffPayload,
                                        blocks[0].begin() + protocol::kOffPayload + 8),
              expected)
        << "unit 1's own bytes with the new threshold";
    EXPECT_TRUE(win().dialogs->messages.isEmpty());

    // Unit 1 still answers on id 1, unit 5 on id 5, each with its own threshold.
    const auto one = apptest::Await<model::SystemData>(
        [&](session::Done<model::SystemData> d) { win()->Session->readSystemDataOf(0, d); });
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one.value->bytes[3], 1);
    EXPECT_EQ(one.value->bytes[7], 14);
    const auto five = apptest::Await<model::SystemData>(
        [&](session::Done<model::SystemData> d) { win()->Session->readSystemDataOf(4, d); });
    ASSERT_TRUE(five.ok());
    EXPECT_EQ(five.value->bytes[3], 5);
    EXPECT_EQ(five.value->bytes[7], 12);
}

TEST_F(Admin, DeviceWideChangeOfAUnitThatDoesNotAnswerChangesNothing) {
    Sim sim(Ids("1"));
    open({sim.path()}, kFast);
    ASSERT_TRUE(connect());
    const int threshold = win()->cbb_TemperatureThr->currentIndex();
    win()->cbb_deviceid->setCurrentIndex(6); // "7": nobody there
    win()->cbb_deviceidChange();
    const std::size_t from = win().sent.size();
    win()->cbb_TemperatureThr->setCurrentIndex(12);
    win().dialogs->yesNoAnswers = {true};
    win()->btn_changetermthr->click();
    const QString said = QStringLiteral("Device 7 did not answer. Nothing was changed.");
    ASSERT_TRUE(WaitFor([&] { return win().dialogs->messages.contains(said); }, kChainMs));
    EXPECT_EQ(win().dialogs->messages, QStringList{said});
    const auto reads = sentSince(from, protocol::CmdSystemData);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0][protocol::kOffDeviceId], 6);
    EXPECT_TRUE(sentSince(from, protocol::CmdSystemBlock).empty());
    EXPECT_EQ(win()->cbb_TemperatureThr->currentIndex(), threshold) << "the list shows it";
    EXPECT_EQ(win()->SystemData().bytes[model::SystemData::kTemperatureThreshold], threshold);
    // The link goes on: the pump runs again, and nobody was told the connection was lost.
    const std::size_t after = win().sent.size();
    ASSERT_TRUE(WaitFor([&] { return sentSince(after, protocol::CmdMeter).size() >= 2; }));
    EXPECT_TRUE(win()->Session->link().LinkOpen);
    EXPECT_FALSE(win().warningShown());
}

// The unit holds a threshold that no list offers (another program set it). A new id would
// go out with that threshold, so nothing is written and the user is told why.
TEST_F(Admin, DeviceWideChangeOnBytesOutOfRangeChangesNothingAndSaysSo) {
    Sim sim(Ids("1"));
    open({sim.path()}, kFast);
    ASSERT_TRUE(connect());
    model::SystemData odd = win()->SystemData();
    odd.bytes[model::SystemData::kTemperatureThreshold] = 40;
    win()->Session->post(
        protocol::Request::Write(0, protocol::CmdSystemBlock, 0, 0, odd.systemBlock()));
    win()->btn_connect->click();
    ASSERT_TRUE(connect());
    ASSERT_EQ(win()->cbb_TemperatureThr->currentIndex(), -1);

    const std::size_t from = win().sent.size();
    win()->edt22->setText(QStringLiteral("12"));
    win().dialogs->yesNoAnswers = {true};
    win()->btn46->click();
    const QString said = QStringLiteral("Device 1 holds values this program cannot change safely "
                                        "(temperature threshold index 40). Nothing was changed.");
    ASSERT_TRUE(WaitFor([&] { return !win().dialogs->messages.isEmpty(); }, kChainMs));
    EXPECT_EQ(win().dialogs->messages, QStringList{said});
    EXPECT_TRUE(sentSince(from, protocol::CmdSystemBlock).empty());
    EXPECT_EQ(win()->SystemData().bytes[model::SystemData::kDeviceId], 1);
    EXPECT_EQ(win()->cbb_deviceid->currentIndex(), 0);
    EXPECT_EQ(win()->Session->link().DeviceId, 0);
    const std::size_t after = win().sent.size();
    ASSERT_TRUE(WaitFor([&] { return sentSince(after, protocol::CmdMeter).size() >= 2; }));
    EXPECT_TRUE(win()->Session->link().LinkOpen);
    EXPECT_FALSE(win().warningShown());
}

} // namespace
