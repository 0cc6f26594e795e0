// The editors of the real window against the real emulator: what a user types, clicks and
// drags reaches dspsim through the write pump, and the device ends up holding what the
// program shows. dspsim runs unpaced, the window's timing scaled down.
#include "editor_fixture.h"
#include "session_access.h"
#include "traced_link.h"
#include "window_fixture.h"

#include "model/block_map.h"
#include "model/filter_types.h"
#include "protocol/frame.h"
#include "protocol/hex.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <sstream>

using apptest::BlockOf;
using apptest::Choose;
using apptest::ClickInto;
using apptest::IsBlockWrite;
using apptest::QueuedUnits;
using apptest::TypeInto;
using apptest::WaitFor;
using apptest::WheelOver;
using apptest::Window;

namespace {

// A fifth of every interval: the pump ticks every 70 ms.
const Timing kFast = Timing{}.scaled(0.2);

// The working-group replies dspsim sent, in order, from its trace.
std::vector<std::vector<std::uint8_t>> GroupReplies(const QString& simTrace) {
    std::vector<std::vector<std::uint8_t>> replies;
    for (auto& r : apptest::SimReplies(simTrace, protocol::CmdGroup)) {
        // Replies of another length are dropped, so the count and the last element that the tests
        // use refer to full-length group replies only.
        if (r.size() == protocol::kFrameOverhead + protocol::kGroupPayload)
            replies.push_back(std::move(r));
    }
    return replies;
}

class EditorLink : public apptest::TracedLink {
protected:
    // Pump ticks so far, and the tick each sent frame went out on. The counter's handler
    // runs after the pump's own, so a frame sent by tick k finds it at k - 1.
    int ticks = 0;
    std::vector<int> tickOf;

    // The window shown and active, connected, the read chain done and a meter reply in.
    void start(Timing timing) {
        ASSERT_NO_FATAL_FAILURE(openWindow(timing));
        QTimer* pump = session::TestAccess::timer(*(*w)->Session, "tmr_pulseframe");
        QObject::connect(pump, &QTimer::timeout, pump, [this] { ++ticks; });
        const auto record = (*w)->Session->frameSentHook();
        (*w)->Session->setFrameSentHook([this, record](std::span<const std::uint8_t> f) {
            record(f);
            tickOf.push_back(ticks);
        });
        ASSERT_NO_FATAL_FAILURE(connectShown());
    }
    void waitTicks(int n) {
        const int until = ticks + n;
        ASSERT_TRUE(WaitFor([&] { return ticks >= until; }, 40 * n * (*w)->timing().pacing.pump))
            << "the pump stopped; link open: " << (*w)->Session->link().LinkOpen;
    }
};

} // namespace

TEST_F(EditorLink, BurstOfEditsGoesOutInBlockOrderOnePerTick) {
    ASSERT_NO_FATAL_FAILURE(start(kFast));
    TForm1& f = *w->form;
    const std::size_t from = w->sent.size();
    const int tickAtBurst = ticks;

    // The whole burst runs before the event loop does: no tick falls inside it.
    TypeInto(f.edt_op3eq_freq[1], QStringLiteral("2000")); // Main
    TypeInto(f.edt_op3eq_gain[1], QStringLiteral("-6"));   // the same block again
    ClickInto(f.btn_in0_pol);
    ClickInto(f.btn_op_eq[0]); // High
    TypeInto(f.edt_op3eq_gain[6], QStringLiteral("-3.5"));
    TypeInto(f.edt_op3hpf_freq, QStringLiteral("120"));
    ClickInto(f.btn_op_eq[2]); // Low
    Choose(f.cbb_op3lpf_type, model::Bessel48);
    ClickInto(f.btn_op_mute[2]);
    ClickInto(f.btn_op_eq[1]); // Mid
    TypeInto(f.edt_op3eq_qval[0], QStringLiteral("4"));

    using namespace model;
    const std::vector<int> flagged = QueuedUnits(f.Session->pending());
    ASSERT_EQ(flagged, (std::vector<int>{StripBlock(Main), BandBlock(Main, 1), FilterBlock(High),
                                         BandBlock(High, 6), BandBlock(Mid, 0), StripBlock(Low),
                                         FilterBlock(Low)}));
    ASSERT_EQ(w->sent.size(), from);

    const std::size_t n = flagged.size();
    ASSERT_TRUE(WaitFor([&] { return w->sent.size() > from + n; }, 40 * n * kFast.pacing.pump));
    ASSERT_EQ(tickOf.size(), w->sent.size());
    // Lowest first, each flagged block once with the image's bytes, then the meters again.
    for (std::size_t i = 0; i < n; ++i) {
        const auto& frame = w->sent[from + i].bytes;
        ASSERT_TRUE(IsBlockWrite(frame)) << "frame " << i << ": " << apptest::Hex(frame);
        EXPECT_EQ(BlockOf(frame), flagged[i]) << "frame " << i;
        EXPECT_EQ(apptest::Hex(std::span(frame).subspan(protocol::kOffPayload, 8)),
                  apptest::Hex(f.GroupImage.block(flagged[i])))
            << "block " << flagged[i];
    }
    EXPECT_EQ(w->sent[from + n].bytes[protocol::kOffCommand], protocol::CmdMeter);
    // The first write on the first tick after the burst, then one per tick.
    EXPECT_EQ(tickOf[from], tickAtBurst);
    for (std::size_t i = from + 1; i <= from + n; ++i)
        EXPECT_EQ(tickOf[i], tickOf[i - 1] + 1) << "frame " << i - from;
    EXPECT_FALSE(f.Session->pending().any());
    EXPECT_TRUE(w->ready());
}

namespace {

// The values index kEditNames and the per-kind counters, and the random test casts a number from 0
// to 11 to this type. They must stay consecutive from zero.
enum class Edit {
    TypedBand,
    TypedCrossover,
    Arrows,
    Wheel,
    Drag,
    BandType,
    CrossoverType,
    StripButton,
    GainBar,
    DelayBar,
    LimiterList,
    InputGain,
};
// Must equal the number of enumerators in Edit: a smaller value would leave the last kinds
// untried, a larger one would produce values without a case in edit().
constexpr int kEditKinds = 12;
// In the order of Edit. With too few names the array still compiles, but the remaining entries are
// null pointers.
constexpr std::array<const char*, kEditKinds> kEditNames = {
    "typed band value",  "typed crossover frequency",
    "arrow keys",        "wheel",
    "drag on the graph", "band type",
    "crossover type",    "strip button",
    "gain track bar",    "delay track bar",
    "limiter list",      "input gain"};

// A user at the window, choosing what to do next from a seeded generator.
class RandomUser {
public:
    // The fixed seed makes a run repeatable with the same build. The standard leaves the
    // distributions' algorithms and the evaluation order of function arguments open, so another
    // compiler or library may produce other edits from the same seed.
    RandomUser(TForm1& form, unsigned seed) : f(form), rng(seed) {}

    // Both ends are included, and lo must not exceed hi.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // pick yields 1 to 100, so chance(75) holds for 1 to 75 and chance(0) never does.
    bool chance(int percent) { return pick(1, 100) <= percent; }

    // The current channel is not excluded, so a click may select the channel already shown.
    void switchChannel() {
        const std::array<QPushButton*, 4> buttons = {f.btn_in0_eq, f.btn_op_eq[0], f.btn_op_eq[1],
                                                     f.btn_op_eq[2]};
        ClickInto(buttons[static_cast<std::size_t>(pick(0, 3))]);
    }

    // Makes one user action of the given kind. It may well change nothing, for instance when junk
    // is typed or when steps up and down cancel out, so the caller compares the image before and
    // after.
    void edit(Edit kind) {
        switch (kind) {
        case Edit::TypedBand: {
            // The same number picks the field and the kind of value typed into it: 0 frequency, 1
            // gain, 2 Q.
            const int field = pick(0, 2);
            TypeInto(bandEdit(field, pick(0, 9)), typed(field), chance(75));
            break;
        }
        case Edit::TypedCrossover:
            // Both crossover fields hold frequencies, hence kind 0.
            TypeInto(chance(50) ? f.edt_op3hpf_freq : f.edt_op3lpf_freq, typed(0), chance(75));
            break;
        case Edit::Arrows: {
            QLineEdit* e = anyField();
            ClickInto(e);
            // The direction is drawn anew for each key, so the steps can partly or wholly cancel.
            for (int n = pick(1, 6); n > 0; --n)
                QTest::keyClick(e, chance(50) ? Qt::Key_Up : Qt::Key_Down);
            break;
        }
        case Edit::Wheel: {
            QLineEdit* e = anyField();
            ClickInto(e);
            // Qt counts wheel movement in eighths of a degree; 120 is one notch of a common mouse.
            for (int n = pick(1, 6); n > 0; --n)
                WheelOver(e, chance(50) ? 120 : -120);
            break;
        }
        case Edit::Drag:
            drag();
            break;
        case Edit::BandType:
            Choose(f.cbb_op3eq_type[static_cast<std::size_t>(pick(0, 9))],
                   pick(0, model::kBandTypeCount - 1));
            break;
        case Edit::CrossoverType:
            Choose(chance(50) ? f.cbb_op3hpf_type : f.cbb_op3lpf_type,
                   pick(0, model::kCrossoverTypeCount - 1));
            break;
        case Edit::StripButton: {
            const std::array<QPushButton*, 8> buttons = {
                f.btn_op_mute[0], f.btn_op_mute[1], f.btn_op_mute[2], f.btn_op_pol[0],
                f.btn_op_pol[1],  f.btn_op_pol[2],  f.btn_in0_pol,    f.btn_op2_bassp};
            ClickInto(buttons[static_cast<std::size_t>(pick(0, 7))]);
            break;
        }
        case Edit::GainBar:
            // One track bar serves the three outputs, so one of their gain buttons is clicked
            // before the bar is moved.
            ClickInto(f.btn_op_gain[static_cast<std::size_t>(pick(0, 2))]);
            moveBar(f.rztrckbr_gain);
            break;
        case Edit::DelayBar: {
            // 0 to 2 stand for the outputs, 3 for the input's delay button.
            const int a = pick(0, 3);
            ClickInto(a == 3 ? f.btn_in0_delay : f.btn_op_delay[static_cast<std::size_t>(a)]);
            moveBar(f.rztrckbr_delay);
            break;
        }
        case Edit::LimiterList: {
            ClickInto(f.btn_op_lim[static_cast<std::size_t>(pick(0, 2))]);
            for (int n = pick(1, 3); n > 0; --n) {
                QComboBox* list = std::array{f.cbb_lim_thr, f.cbb_lim_att,
                                             f.cbb_lim_rel}[static_cast<std::size_t>(pick(0, 2))];
                // The list must already be filled: with no entries this would be pick(0, -1),
                // which breaks the distribution's rule that lo may not exceed hi.
                Choose(list, pick(0, list->count() - 1));
            }
            break;
        }
        case Edit::InputGain:
            moveBar(f.rztrckbr_ingain);
            break;
        }
    }

private:
    TForm1& f;
    std::mt19937 rng;

    QLineEdit* bandEdit(int field, int band) {
        const auto at = static_cast<std::size_t>(band);
        return field == 0   ? f.edt_op3eq_freq[at]
               : field == 1 ? f.edt_op3eq_gain[at]
                            : f.edt_op3eq_qval[at];
    }
    QLineEdit* anyField() {
        // 32 fields in all: 0 to 29 are the band fields, with the tens giving the kind and the
        // units the band, so 17 is the gain of band 7. 30 and 31 are the two crossover
        // frequencies.
        const int n = pick(0, 31);
        return n == 30 ? f.edt_op3hpf_freq : n == 31 ? f.edt_op3lpf_freq : bandEdit(n / 10, n % 10);
    }
    // A value of the field's kind (0 frequency, 1 gain, 2 Q), at times beyond its scale or
    // no number at all.
    QString typed(int field) {
        // About six entries in a hundred are text that is empty or not a valid number.
        if (chance(6)) {
            const std::array<const char*, 5> junk = {"", ".", "1.2.3", "-", "12a"};
            return QString::fromLatin1(junk[static_cast<std::size_t>(pick(0, 4))]);
        }
        const auto uniform = [&](double lo, double hi) {
            return std::uniform_real_distribution<double>(lo, hi)(rng);
        };
        // Frequency and Q are drawn evenly over their exponent, so low decades come up as often as
        // high ones: 10 to about 31600 for frequency, 0.1 to about 126 for Q. Gain is drawn evenly
        // from -30 to 15.
        const double v = field == 0   ? std::pow(10.0, uniform(1.0, 4.5))
                         : field == 1 ? uniform(-30.0, 15.0)
                                      : std::pow(10.0, uniform(-1.0, 2.1));
        // Rounding to 0 to 3 decimals varies the text further; a Q of 0.4 with no decimals is
        // typed as "0".
        return QString::number(v, 'f', pick(0, 3));
    }
    // Grabs a band's handle (or misses it, which still makes the band's Q active) and drags.
    void drag() {
        QLabel* graph = f.img_eqbackground;
        // Keeps points on the graph, whose last pixel is at width - 1 and height - 1, so that
        // mouse events always land inside the widget.
        const auto clampTo = [graph](QPoint p) {
            return QPoint(std::clamp(p.x(), 0, graph->width() - 1),
                          std::clamp(p.y(), 0, graph->height() - 1));
        };
        const auto& h = f.Responses.HandlePoints[static_cast<std::size_t>(f.CurrentChannel)]
                                                [static_cast<std::size_t>(pick(0, 9))];
        // The handle's position is copied here, before the press, so later changes to HandlePoints
        // during the drag do not affect the path.
        QPoint at = chance(90) ? clampTo({h.x, h.y})
                               : QPoint(pick(0, graph->width() - 1), pick(0, graph->height() - 1));
        QTest::mousePress(graph, Qt::LeftButton, {}, at);
        for (int n = pick(1, 5); n > 0; --n) {
            // Moves start from the last clamped point, so the path wanders over the graph and
            // cannot build up an offset outside it.
            at = clampTo(at + QPoint(pick(-200, 200), pick(-80, 80)));
            QTest::mouseMove(graph, at);
        }
        // Released where the last move ended. Without the release the next edit would start with
        // the drag still going on.
        QTest::mouseRelease(graph, Qt::LeftButton, {}, at);
    }
    // A click on the bar (a page step towards it), then keys and wheel notches.
    void moveBar(QSlider* bar) {
        // Half the height keeps the click on the bar while x decides which way the page step goes.
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          QPoint(pick(0, bar->width() - 1), bar->height() / 2));
        for (int n = pick(1, 5); n > 0; --n) {
            if (chance(40)) {
                WheelOver(bar, chance(50) ? 120 : -120);
                continue;
            }
            const std::array<Qt::Key, 6> keys = {Qt::Key_Left,     Qt::Key_Right, Qt::Key_PageUp,
                                                 Qt::Key_PageDown, Qt::Key_Home,  Qt::Key_End};
            // Nine times in ten an arrow or page key; Home and End, which jump to the ends of the
            // range, share the tenth.
            QTest::keyClick(bar,
                            keys[static_cast<std::size_t>(chance(90) ? pick(0, 3) : pick(4, 5))]);
        }
    }
};

// Lists the blocks whose bytes differ, for failure messages; the result is empty if all agree. The
// device bytes must cover kBlockCount * kBlockSize, as subspan does not check its bounds.
std::string BlockDiff(const model::GroupImage& program, std::span<const std::uint8_t> device) {
    std::ostringstream out;
    for (int b = 0; b < model::kBlockCount; ++b) {
        const auto want = program.block(b);
        // The device's image is laid out block after block, so block b starts at b * kBlockSize.
        const auto got =
            device.subspan(static_cast<std::size_t>(b * model::kBlockSize), model::kBlockSize);
        if (!std::equal(want.begin(), want.end(), got.begin()))
            out << "\n  block " << b << " (channel " << model::ChannelOfBlock(b) << " slot "
                << model::SlotOfBlock(b) << "): program " << apptest::Hex(want) << ", device "
                << apptest::Hex(got);
    }
    return out.str();
}

} // namespace

TEST_F(EditorLink, RandomEditsLeaveTheDeviceHoldingTheImage) {
    // Up to every block is queued at once: a long run of unanswered writes, which must not
    // end the link.
    ASSERT_NO_FATAL_FAILURE(start(kFast));
    TForm1& f = *w->form;
    RandomUser user(f, 20240611u);

    constexpr int kEdits = 1000;
    std::array<int, kEditKinds> effective{};
    int unqueued = 0;
    for (int i = 0; i < kEdits; ++i) {
        if (user.chance(10))
            user.switchChannel();
        const auto kind = static_cast<Edit>(user.pick(0, kEditKinds - 1));
        const model::GroupImage before = f.GroupImage;
        user.edit(kind);
        // Whatever an edit changes is queued for the pump.
        for (int b = 0; b < model::kBlockCount; ++b) {
            const auto was = before.block(b);
            const auto now = f.GroupImage.block(b);
            if (std::equal(was.begin(), was.end(), now.begin()))
                continue;
            ++effective[static_cast<std::size_t>(kind)];
            if (!f.Session->pending().test(b) && ++unqueued <= 5) {
                ADD_FAILURE() << "edit " << i << " (" << kEditNames[static_cast<std::size_t>(kind)]
                              << ") changed block " << b << " without queuing it";
            }
        }
        // Now and then the pump gets a few ticks while the user pauses.
        if (user.chance(5)) {
            ASSERT_NO_FATAL_FAILURE(waitTicks(user.pick(1, 3)));
        }
    }
    for (int k = 0; k < kEditKinds; ++k) {
        EXPECT_GT(effective[static_cast<std::size_t>(k)], 0)
            << kEditNames[static_cast<std::size_t>(k)] << " never changed the image";
    }

    ASSERT_TRUE(WaitFor([&] { return !f.Session->pending().any(); },
                        40 * model::kWriteUnitCount * kFast.pacing.pump));
    ASSERT_TRUE(w->ready());

    // The device's working group, as it reports it after the last write.
    const model::GroupImage program = f.GroupImage;
    const std::size_t repliesBefore = GroupReplies(simTrace()).size();
    f.Send_Readcmd_tomcu(0, protocol::CmdGroup, 0);
    ASSERT_TRUE(WaitFor([&] { return GroupReplies(simTrace()).size() > repliesBefore; }, 3000));
    const auto reply = GroupReplies(simTrace()).back();
    const auto device = std::span(reply).subspan(protocol::kOffPayload, model::kImageSize);
    EXPECT_TRUE(std::equal(device.begin(), device.end(), program.bytes.begin()))
        << "blocks that differ:" << BlockDiff(program, device);
}

TEST_F(EditorLink, TenEditsAndTenUndosLeaveTheDeviceAsBefore) {
    ASSERT_NO_FATAL_FAILURE(start(kFast));
    TForm1& f = *w->form;
    const model::GroupImage before = f.GroupImage;

    TypeInto(f.edt_op3eq_freq[0], QStringLiteral("3000")); // Main
    TypeInto(f.edt_op3eq_gain[4], QStringLiteral("5"));
    ClickInto(f.btn_in0_pol);
    ClickInto(f.btn_op_eq[0]); // High
    TypeInto(f.edt_op3hpf_freq, QStringLiteral("1500"));
    // The next type in the list: one choice, one step.
    const int type = f.cbb_op3hpf_type->currentIndex();
    Choose(f.cbb_op3hpf_type, type + 1 < f.cbb_op3hpf_type->count() ? type + 1 : type - 1);
    ClickInto(f.btn_op_mute[1]);
    ClickInto(f.btn_op_eq[2]); // Low
    TypeInto(f.edt_op3eq_qval[8], QStringLiteral("0.7"));
    ClickInto(f.btn_op2_bassp);
    ClickInto(f.btn_op_pol[2]);
    TypeInto(f.edt_op3lpf_freq, QStringLiteral("200"));
    ASSERT_EQ(f.Undo.undoDepth(), 10u) << "each edit one step";
    // Let some of the edits reach the device before they are taken back.
    ASSERT_NO_FATAL_FAILURE(waitTicks(3));

    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(f.Undo1->isEnabled()) << k;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_FALSE(f.Undo1->isEnabled());
    EXPECT_EQ(f.GroupImage, before);

    ASSERT_TRUE(WaitFor([&] { return !f.Session->pending().any(); },
                        40 * model::kWriteUnitCount * kFast.pacing.pump));
    ASSERT_TRUE(w->ready());
    const std::size_t repliesBefore = GroupReplies(simTrace()).size();
    f.Send_Readcmd_tomcu(0, protocol::CmdGroup, 0);
    ASSERT_TRUE(WaitFor([&] { return GroupReplies(simTrace()).size() > repliesBefore; }, 3000));
    const auto reply = GroupReplies(simTrace()).back();
    const auto device = std::span(reply).subspan(protocol::kOffPayload, model::kImageSize);
    EXPECT_TRUE(std::equal(device.begin(), device.end(), before.bytes.begin()))
        << "blocks that differ:" << BlockDiff(before, device);
}

TEST_F(EditorLink, ALongRunOfWritesKeepsTheLink) {
    ASSERT_NO_FATAL_FAILURE(start(kFast));
    // Every image block at once: some 26 watchdog limits' worth of unanswered writes.
    for (int b = 0; b < model::kChannelBlockEnd; ++b)
        session::TestAccess::pending(*(*w)->Session).set(b);
    ASSERT_TRUE(WaitFor([&] { return !(*w)->Session->pending().any(); },
                        4 * model::kChannelBlockEnd * (*w)->timing().pacing.pump));
    ASSERT_TRUE(apptest::WaitForMeterReply(*w->form));
    EXPECT_TRUE((*w)->Session->link().LinkOpen);
    EXPECT_FALSE(w->warningShown());
}

// Ctrl+Q quits from wherever the focus is, and asks first while an edit has not reached the
// unit: No keeps the window and the edit, Yes quits.
TEST_F(EditorLink, QuitAsksWhileAnEditHasNotReachedTheUnit) {
    ASSERT_NO_FATAL_FAILURE(start(kFast));
    TForm1& f = *w->form;
    EXPECT_EQ(f.Link1->actions().back(), f.Quit1);
    EXPECT_EQ(f.Quit1->text(), QStringLiteral("Quit"));

    TypeInto(f.edt_op3eq_gain[2], QStringLiteral("-4"), true);
    ASSERT_TRUE(f.Session->pending().any());
    w->dialogs->yesNoAnswers = {false};
    QTest::keyClick(f.edt_op3eq_gain[2], Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(w->dialogs->questions.size(), 1);
    EXPECT_TRUE(w->dialogs->questions[0].contains(QStringLiteral("Quit anyway?")));
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.Session->pending().any());
    EXPECT_EQ(f.edt_op3eq_gain[2]->text(), QStringLiteral("-4")) << "the field is left alone";

    // Once the block is out nothing is asked.
    ASSERT_TRUE(WaitFor([&] { return !f.Session->workOutstanding(); }, 40 * kFast.pacing.pump));
    QTest::keyClick(f.edt_op3eq_gain[2], Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(w->dialogs->questions.size(), 1);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(EditorLink, QuitDuringATransferQuitsOnlyOnYes) {
    ASSERT_NO_FATAL_FAILURE(start(kFast));
    TForm1& f = *w->form;
    ASSERT_TRUE(f.Session->readAllGroups());
    // No edit has been made here, so it is the running read alone that counts as outstanding work.
    ASSERT_TRUE(f.Session->workOutstanding());
    w->dialogs->yesNoAnswers = {true};
    // Triggers the menu action directly, so this test does not depend on the focus or the
    // shortcut.
    f.Quit1->trigger();
    EXPECT_EQ(w->dialogs->questions.size(), 1);
    EXPECT_FALSE(f.isVisible());
}

// The window's close button asks as Quit does while an edit has not reached the unit: No
// keeps the window and the edit, Yes closes it; once the block is out nothing is asked.
TEST_F(EditorLink, TheCloseButtonAsksAsQuitDoes) {
    ASSERT_NO_FATAL_FAILURE(start(kFast));
    TForm1& f = *w->form;
    TypeInto(f.edt_op3eq_gain[2], QStringLiteral("-4"), true);
    ASSERT_TRUE(f.Session->pending().any());
    w->dialogs->yesNoAnswers = {false, false};
    f.Quit1->trigger();
    // The window system's close, as the title bar's button sends it.
    EXPECT_FALSE(f.windowHandle()->close());
    ASSERT_EQ(w->dialogs->questions.size(), 2);
    EXPECT_EQ(w->dialogs->questions[1], w->dialogs->questions[0]) << "the question of Quit";
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.Session->pending().any());
    EXPECT_EQ(f.edt_op3eq_gain[2]->text(), QStringLiteral("-4"));

    w->dialogs->yesNoAnswers = {true};
    EXPECT_TRUE(f.windowHandle()->close());
    EXPECT_EQ(w->dialogs->questions.size(), 3);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(EditorLink, TheCloseButtonAsksNothingWithNothingOnItsWay) {
    ASSERT_NO_FATAL_FAILURE(start(kFast));
    TForm1& f = *w->form;
    TypeInto(f.edt_op3eq_gain[2], QStringLiteral("-4"), true);
    ASSERT_TRUE(WaitFor([&] { return !f.Session->workOutstanding(); }, 40 * kFast.pacing.pump));
    EXPECT_TRUE(f.windowHandle()->close());
    EXPECT_TRUE(w->dialogs->questions.isEmpty());
    EXPECT_FALSE(f.isVisible());
}
