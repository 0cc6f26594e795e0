/*
 * Drives the strip's buttons, bars and lists on the real form and compares the result in the
 * form's image, the queue of blocks, the look of the controls and the focus. The usual path is to
 * write start values into the image, open a box by its button, clear the queue, take a snapshot,
 * act, and compare. The clearing has to come after the opening, because opening a box can move its
 * bar and so store and queue by itself. Parameterised suites run one body over several outputs or
 * controls, while the single tests follow longer sequences in which boxes, focus, wheel and window
 * activation affect one another.
 */
#include "session_access.h"
// The channel strip and its pop-up boxes, driven by real clicks, keys and wheel notches.
#include "editor_fixture.h"

#include "model/block_map.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <functional>
#include <tuple>

using apptest::Editing;

namespace {

using model::strip::Delay;
using model::strip::Gain;

// A byte of the image that differs from a snapshot: block, offset, new value.
using Change = std::tuple<int, int, int>;

// Selects one of the three boxes. The numbers show up in failure output: Gain is 0, Delay 1 and
// Limit 2.
enum class Box { Gain, Delay, Limit };

// True when the control is the box itself or lies anywhere below it. A null control gives false,
// which covers QApplication::focusWidget() finding no focus at all.
bool Inside(const QWidget* control, const QWidget* box) {
    return control && (control == box || box->isAncestorOf(control));
}

// Holds the lookups and image comparisons that the suites share. It makes click public because the
// case tables hold lambdas outside the class that call it on a Strip reference; the other helpers
// stay protected.
class Strip : public Editing {
public:
    using Editing::click;

protected:
    // Whatever is neither Gain nor Delay ends at the limiter box, so a new enumerator needs its
    // own branch here.
    QGroupBox* box(Box b) const {
        return b == Box::Gain    ? w.form->grpbx_gain
               : b == Box::Delay ? w.form->grpbx_delay
                                 : w.form->grpbx_limit;
    }
    // The buttons that open a box, output order; the delay box opens for Main too (first).
    std::vector<QPushButton*> openers(Box b) const {
        TForm1& f = *w.form;
        if (b == Box::Gain)
            return {f.btn_op_gain.begin(), f.btn_op_gain.end()};
        if (b == Box::Limit)
            return {f.btn_op_lim.begin(), f.btn_op_lim.end()};
        // Main takes index 0 and shifts the three outputs up by one; opener() allows for that
        // shift.
        return {f.btn_in0_delay, f.btn_op_delay[0], f.btn_op_delay[1], f.btn_op_delay[2]};
    }
    // output -1 is Main, which has a delay box only.
    QPushButton* opener(Box b, int output) const {
        // For the delay box the index is output + 1: Main's -1 becomes 0, and output 1 becomes 2,
        // which is btn_op_delay[1]. For the other boxes the output is the index, so -1 must not be
        // passed with them: it would wrap to a huge index, and operator[] makes no range check.
        const std::vector<QPushButton*> all = openers(b);
        return all[static_cast<std::size_t>(b == Box::Delay ? output + 1 : output)];
    }
    // The openers of the box that are not the given one all show the normal colour.
    bool othersNormal(Box b, const QPushButton* except) const {
        // A null exception matches no button, so then every opener of the box has to be normal, as
        // Closing asks once the focus has left.
        for (const QPushButton* o : openers(b))
            if (o != except && ButtonColour(o).rgba() != kBtnNormal)
                return false;
        return true;
    }

    // Compares the whole image, so a write to an unexpected block shows up too. The entries come
    // in ascending order of block and offset, and expected lists must be written in that order. A
    // byte that changed and then returned to its snapshot value is not reported.
    std::vector<Change> changes(const model::GroupImage& before) const {
        std::vector<Change> out;
        for (int i = 0; i < model::kImageSize; ++i) {
            const auto at = static_cast<std::size_t>(i);
            // The flat index splits into block and offset: index kBlockSize + 3 is block 1, offset
            // 3.
            if (w.form->GroupImage.bytes[at] != before.bytes[at])
                out.emplace_back(i / model::kBlockSize, i % model::kBlockSize,
                                 w.form->GroupImage.bytes[at]);
        }
        return out;
    }
    // Every byte that changed is one of these bytes of the block.
    bool onlyWithin(const model::GroupImage& before, int blockNo,
                    std::initializer_list<int> offsets) const {
        // An image without any change passes as well, so the tests pair this with a check of the
        // stored value or of changes() not being empty.
        for (const Change& ch : changes(before)) {
            const auto [b, offset, v] = ch;
            if (b != blockNo || std::find(offsets.begin(), offsets.end(), offset) == offsets.end())
                return false;
        }
        return true;
    }
    // Reads a two-byte value, the low byte at the offset and the high byte after it.
    int stored(int blockNo, int offset) const {
        return w.form->GroupImage.valueOf(blockNo, offset);
    }
    // Writes into the image past the controls, so nothing is queued; a box picks the value up when
    // it is opened.
    void store(int blockNo, int offset, unsigned v) { w->GroupImage.setValue(blockNo, offset, v); }
    // Empties the session's pending queue, so that a later queued() lists just what the steps in
    // between have added. The image keeps its edits.
    void forget() { session::TestAccess::pending(*w->Session).clearAll(); }

    // Another top-level window takes the activation, as another program or a message box
    // would; then the strip's window gets it back.
    void awayAndBack(const std::function<void()>& whileAway = {}) {
        QWidget other;
        other.setGeometry(900, 0, 100, 100);
        other.show();
        QApplication::setActiveWindow(&other);
        // A failing ASSERT returns from this helper alone. The calling test runs on with the
        // failure recorded, so its later checks may fail as a consequence.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_FALSE(w->isActiveWindow());
        // Runs only once the strip's window has lost the activation, so the callback meets the
        // form in the state it has behind another window.
        if (whileAway)
            whileAway();
        QApplication::setActiveWindow(w.form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    }
};

// ---- mute, polarity and recoup --------------------------------------------------------

enum class Look { Colour, Caption };

// Ties one button to the single byte it writes and to the way it shows its state. Block and offset
// are plain numbers in the table, so a change of the model's layout constants does not silently
// change what is expected.
struct ToggleCase {
    const char* name;
    std::function<QPushButton*(TForm1&)> button;
    Look look;
    int block;
    int offset;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const ToggleCase& c, std::ostream* os) {
    *os << c.name;
}

class Toggles : public Strip, public testing::WithParamInterface<ToggleCase> {};

TEST_P(Toggles, StoredTwoTurnsOnThenOffAndQueuesTheStripBlockEachTime) {
    const ToggleCase& c = GetParam();
    QPushButton* button = c.button(*w.form);
    ASSERT_NE(ButtonFace().rgba(), kBtnNormal) << "the off colour must be told from the normal";
    // 2 is neither of the values the button writes. The first click makes it 1 and the second 0,
    // and as the snapshot holds 2, both differ from it and appear in changes(). With 0 stored
    // here, the second click would look like no change.
    w->GroupImage.setByte(c.block, c.offset, 2);
    // The toggle has to find a box open, or the check that it hides the pop-ups would prove
    // nothing.
    click(opener(Box::Gain, 0));
    ASSERT_TRUE(w->grpbx_gain->isVisible());
    forget();
    const model::GroupImage before = w->GroupImage;

    // Caption buttons read "-" for on and "+" for off; colour buttons are red for on and have the
    // plain button face for off.
    const auto shows = [&](bool on) {
        if (c.look == Look::Caption)
            return button->text() == (on ? QStringLiteral("-") : QStringLiteral("+"));
        return ButtonColour(button) == (on ? QColor::fromRgb(kClRed) : ButtonFace());
    };

    click(button);
    EXPECT_EQ(changes(before), (std::vector<Change>{{c.block, c.offset, 1}}));
    EXPECT_TRUE(shows(true));
    EXPECT_EQ(queued(), std::vector<int>{c.block});
    EXPECT_FALSE(w->grpbx_gain->isVisible()) << "a toggle hides the pop-ups";

    // Without this the block from the first click would still be in the queue, and a second click
    // that queued nothing would go unnoticed.
    forget();
    click(button);
    EXPECT_EQ(changes(before), (std::vector<Change>{{c.block, c.offset, 0}}));
    EXPECT_TRUE(shows(false));
    EXPECT_EQ(queued(), std::vector<int>{c.block});

    // Starts from a stored 0 this time and again gives 1, so 0 and 2 both count as off.
    click(button);
    EXPECT_EQ(changes(before), (std::vector<Change>{{c.block, c.offset, 1}}));
    EXPECT_TRUE(shows(true));
}

// The last argument builds the test names from the cases, so each name must be unique within the
// suite and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Strip, Toggles,
    testing::Values(
        ToggleCase{"MuteHigh", [](TForm1& f) { return f.btn_op_mute[0]; }, Look::Colour, 18, 0},
        ToggleCase{"MuteMid", [](TForm1& f) { return f.btn_op_mute[1]; }, Look::Colour, 37, 0},
        ToggleCase{"MuteLow", [](TForm1& f) { return f.btn_op_mute[2]; }, Look::Colour, 56, 0},
        ToggleCase{"PolarityHigh", [](TForm1& f) { return f.btn_op_pol[0]; }, Look::Caption, 18, 1},
        ToggleCase{"PolarityMid", [](TForm1& f) { return f.btn_op_pol[1]; }, Look::Caption, 37, 1},
        ToggleCase{"PolarityLow", [](TForm1& f) { return f.btn_op_pol[2]; }, Look::Caption, 56, 1},
        ToggleCase{"PolarityMain", [](TForm1& f) { return f.btn_in0_pol; }, Look::Caption, 0, 1},
        ToggleCase{"Recoup", [](TForm1& f) { return f.btn_op2_bassp; }, Look::Colour, 56, 7}),
    [](const testing::TestParamInfo<ToggleCase>& info) { return std::string(info.param.name); });

// ---- opening a pop-up -----------------------------------------------------------------

struct OpenCase {
    Box box;
    int output; // -1 Main
};

// Gives the box number and the output, so "1/-1" is Main's delay box.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << static_cast<int>(c.box) << "/" << c.output;
}

class Opening : public Strip, public testing::WithParamInterface<OpenCase> {};

TEST_P(Opening, BoxOpensBesideItsButtonAboveThePanelAndHidesTheOthers) {
    const OpenCase& c = GetParam();
    QPushButton* button = opener(c.box, c.output);
    // Another kind of box is open first; the strip and the panel lie over the boxes.
    const Box other = c.box == Box::Gain ? Box::Limit : Box::Gain;
    click(opener(other, 1));
    ASSERT_TRUE(box(other)->isVisible());
    w->grp2->raise();
    w->rzgrpbx5->raise();

    click(button);
    QGroupBox* shown = box(c.box);
    ASSERT_TRUE(shown->isVisible());
    // The box starts at the button's right edge, 3 pixels above its lower edge. The button's
    // position counts from grp2, so grp2's own position is added to reach the coordinates of the
    // box.
    EXPECT_EQ(shown->pos(), QPoint(w->grp2->x() + button->x() + button->width(),
                                   w->grp2->y() + button->y() + button->height() - 3));
    // childAt() returns the innermost child at the point, so a control inside the box is as good
    // an answer as the box itself.
    QWidget* top = w->form->childAt(shown->geometry().center());
    EXPECT_TRUE(top == shown || shown->isAncestorOf(top)) << "the box lies above the window";
    EXPECT_FALSE(box(other)->isVisible());
    EXPECT_EQ(ButtonColour(button).rgba(), kClYellow);
    EXPECT_TRUE(othersNormal(c.box, button));
    EXPECT_TRUE(Inside(QApplication::focusWidget(), shown)) << "the box has the focus";
}

INSTANTIATE_TEST_SUITE_P(Strip, Opening,
                         testing::Values(OpenCase{Box::Gain, 0}, OpenCase{Box::Gain, 2},
                                         OpenCase{Box::Delay, -1}, OpenCase{Box::Delay, 1},
                                         OpenCase{Box::Limit, 0}, OpenCase{Box::Limit, 2}));

// ---- the gain pop-up --------------------------------------------------------------------

struct GainOpenCase {
    const char* name;
    int output;
    unsigned storedBefore;
    int position; // of the bar once open
    const char* text;
    bool queues; // the output's strip block
};

void PrintTo(const GainOpenCase& c, std::ostream* os) {
    *os << c.name;
}

class GainOpening : public Strip, public testing::WithParamInterface<GainOpenCase> {};

// The bar starts at 0. Opening sets it to the stored value; only a change of position
// stores (the value kept within the bar's range) and queues.
TEST_P(GainOpening, SetsTheBarAndQueuesOnlyWhenItMoves) {
    const GainOpenCase& c = GetParam();
    const int blockNo = model::StripBlock(c.output + 1);
    store(blockNo, Gain, c.storedBefore);
    const model::GroupImage before = w->GroupImage;

    click(opener(Box::Gain, c.output));
    EXPECT_EQ(w->rztrckbr_gain->value(), c.position);
    // One position is 0.2 dB and 300 is 0 dB, so 150 reads (150 - 300) / 5 = -30. Where the bar
    // does not move the expected text is "-60 dB" with a space, unlike the texts of the cases that
    // move it.
    EXPECT_EQ(w->albl1->text(), QString::fromLatin1(c.text));
    // A stored value beyond the bar is replaced, not just displayed differently: Mid's 400 becomes
    // 325 and Low's 320 becomes 300. Only the low byte differs then, as 400 is 144 + 256 and 325
    // is 69 + 256.
    EXPECT_EQ(stored(blockNo, Gain), c.position);
    EXPECT_EQ(queued(), c.queues ? std::vector<int>{blockNo} : std::vector<int>{});
    // The target has to be set even when the bar stays where it is, since later moves of the bar
    // are written to this block.
    EXPECT_EQ(w->PopupTarget.gain.blockNo, blockNo);
    EXPECT_TRUE(onlyWithin(before, blockNo, {Gain, Gain + 1}));
}

INSTANTIATE_TEST_SUITE_P(
    Strip, GainOpening,
    testing::Values(GainOpenCase{"HighAlreadyShown", 0, 0, 0, "-60 dB", false},
                    GainOpenCase{"LowStored150", 2, 150, 150, "-30dB", true},
                    GainOpenCase{"MidStoredBeyondTheBar", 1, 400, 325, "5dB", true},
                    GainOpenCase{"LowStoredAboveItsCap", 2, 320, 300, "0dB", true}),
    [](const testing::TestParamInfo<GainOpenCase>& info) { return std::string(info.param.name); });

// The box is switched from High to Mid while it is open. The target has to change before the bar
// goes from 100 to 200; the other way round, High's block would receive the 200 and be queued,
// whereas only Mid's is expected.
TEST_F(Strip, GainOfAnotherOutputMovesTheBoxAndTheBarThenEditsIt) {
    store(model::StripBlock(model::High), Gain, 100);
    store(model::StripBlock(model::Mid), Gain, 200);
    click(w->btn_op_gain[0]);
    ASSERT_EQ(w->rztrckbr_gain->value(), 100);
    const QPoint highPlace = w->grpbx_gain->pos();
    forget();

    QPushButton* mid = w->btn_op_gain[1];
    click(mid);
    EXPECT_TRUE(w->grpbx_gain->isVisible());
    EXPECT_EQ(w->grpbx_gain->pos(), QPoint(w->grp2->x() + mid->x() + mid->width(),
                                           w->grp2->y() + mid->y() + mid->height() - 3));
    EXPECT_NE(w->grpbx_gain->pos(), highPlace);
    EXPECT_EQ(ButtonColour(w->btn_op_gain[0]).rgba(), kBtnNormal);
    EXPECT_EQ(ButtonColour(mid).rgba(), kClYellow);
    EXPECT_EQ(w->rztrckbr_gain->value(), 200);
    EXPECT_EQ(queued(), std::vector<int>{model::StripBlock(model::Mid)});

    forget();
    const model::GroupImage before = w->GroupImage;
    // One key press is one position, and 201 reads (201 - 300) / 5 = -19.8 dB. The high byte stays
    // 0, so a single changed byte is listed.
    QTest::keyClick(w->rztrckbr_gain, Qt::Key_Right);
    EXPECT_EQ(changes(before), (std::vector<Change>{{model::StripBlock(model::Mid), Gain, 201}}));
    EXPECT_EQ(w->albl1->text(), QStringLiteral("-19.8dB"));
    EXPECT_EQ(queued(), std::vector<int>{model::StripBlock(model::Mid)});
}

struct GainTopCase {
    int output;
    int position;
    const char* text;
};

void PrintTo(const GainTopCase& c, std::ostream* os) {
    *os << "output " << c.output;
}

class GainTop : public Strip, public testing::WithParamInterface<GainTopCase> {};

// Moving the bar to its end: Low stops at 300 (0 dB), the others reach 325 (+5 dB).
TEST_P(GainTop, LowStopsAt300) {
    const GainTopCase& c = GetParam();
    const int blockNo = model::StripBlock(c.output + 1);
    click(opener(Box::Gain, c.output));
    forget();
    // All outputs share this one bar, so its upper end has to be set anew for the output whose
    // button opened the box.
    QTest::keyClick(w->rztrckbr_gain, Qt::Key_End);
    EXPECT_EQ(w->rztrckbr_gain->value(), c.position);
    EXPECT_EQ(w->albl1->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(stored(blockNo, Gain), c.position);
    EXPECT_EQ(queued(), std::vector<int>{blockNo});
}

INSTANTIATE_TEST_SUITE_P(Strip, GainTop,
                         testing::Values(GainTopCase{2, 300, "0dB"}, GainTopCase{1, 325, "5dB"},
                                         GainTopCase{0, 325, "5dB"}));

// ---- the delay pop-up -------------------------------------------------------------------

struct DelayCase {
    int output; // -1 Main
    Qt::Key key;
    // The position split into its two bytes: the bar's end at 1440 is 5 * 256 + 160, so low is 160
    // and high is 5.
    int low;
    int high;
    // One position is 0.0104 ms: 10 positions give 0.104 ms and 1440 give 14.976 ms.
    const char* text;
};

// The key appears as a number, because Qt::Key converts to an integer when streamed.
void PrintTo(const DelayCase& c, std::ostream* os) {
    *os << "output " << c.output << ", key " << c.key;
}

class DelayBar : public Strip, public testing::WithParamInterface<DelayCase> {};

TEST_P(DelayBar, StoresThePositionInBytes4And5OfItsStripBlock) {
    const DelayCase& c = GetParam();
    const int blockNo = model::StripBlock(c.output + 1);
    click(opener(Box::Delay, c.output));
    // The page step is expected to end at exactly 10, which holds only from a start at 0.
    ASSERT_EQ(w->rztrckbr_delay->value(), 0);
    forget();
    const model::GroupImage before = w->GroupImage;
    QTest::keyClick(w->rztrckbr_delay, c.key);
    EXPECT_EQ(w->albl2->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(w->GroupImage.byteOf(blockNo, Delay), c.low);
    EXPECT_EQ(w->GroupImage.byteOf(blockNo, Delay + 1), c.high);
    EXPECT_TRUE(onlyWithin(before, blockNo, {Delay, Delay + 1}));
    EXPECT_EQ(queued(), std::vector<int>{blockNo});
}

INSTANTIATE_TEST_SUITE_P(Strip, DelayBar,
                         testing::Values(DelayCase{0, Qt::Key_End, 160, 5, "14.976 ms"},
                                         DelayCase{-1, Qt::Key_End, 160, 5, "14.976 ms"},
                                         DelayCase{1, Qt::Key_PageUp, 10, 0, "0.104 ms"}));

// ---- the limiter pop-up -----------------------------------------------------------------

// Picks an item the way a user does: the list's pop-up opened, a click on the item.
void PickFromPopup(QComboBox* list, const QString& item) {
    list->showPopup();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // findText() gives -1 when no item has the text, and the index is then invalid with no place
    // to click. The text must match the list's wording exactly.
    const QModelIndex index = list->model()->index(list->findText(item), 0);
    // An item that is scrolled out of view has a rectangle outside the viewport, and a click at
    // its centre would miss it.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    // The view disappears once the choice is taken, so the caller's checks wait for that. As in
    // any helper, a failed ASSERT here does not end the calling test.
    ASSERT_TRUE(apptest::WaitFor([&] { return !view->isVisible(); }));
}

TEST_F(Strip, LimiterListsShowTheOutputsCodesAndStoreTheUsersChoice) {
    const int high = model::LimiterBlock(model::High);
    const int mid = model::LimiterBlock(model::Mid);
    // High gets the codes 1, 2, 3 and Mid 4, 5, 6. With no code in common, the lists can read 4,
    // 5, 6 only if they were filled again for Mid.
    for (int k = 0; k < 3; ++k) {
        w->GroupImage.setByte(high, k, static_cast<std::uint8_t>(k + 1));
        w->GroupImage.setByte(mid, k, static_cast<std::uint8_t>(k + 4));
    }
    click(w->btn_op_lim[0]);
    click(w->btn_op_lim[1]); // the box follows to Mid and shows Mid's codes
    EXPECT_EQ(w->cbb_lim_thr->currentIndex(), 4);
    EXPECT_EQ(w->cbb_lim_att->currentIndex(), 5);
    EXPECT_EQ(w->cbb_lim_rel->currentIndex(), 6);
    EXPECT_EQ(queued(), std::vector<int>{}) << "showing the codes stores nothing";
    const model::GroupImage before = w->GroupImage;

    PickFromPopup(w->cbb_lim_thr, QStringLiteral("-6.0dB"));
    // The position of an item in the list is the code that is stored: "-6.0dB" is item 14.
    EXPECT_EQ(changes(before), (std::vector<Change>{{mid, model::limiter::Threshold, 14}}));
    EXPECT_EQ(queued(), std::vector<int>{mid});

    // On the focused list the keys choose too.
    forget();
    // End takes the release list to its last item, code 7, and Up takes attack from 5 to 4. The
    // snapshot still dates from before the threshold choice, so all three bytes are expected
    // below, in offset order and not in the order of the edits.
    for (const auto& [list, key] :
         {std::pair{w->cbb_lim_rel, Qt::Key_End}, std::pair{w->cbb_lim_att, Qt::Key_Up}}) {
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list->hasFocus());
        QTest::keyClick(list, key);
    }
    EXPECT_EQ(w->cbb_lim_rel->currentText(), QStringLiteral("3000ms"));
    EXPECT_EQ(changes(before), (std::vector<Change>{{mid, model::limiter::Threshold, 14},
                                                    {mid, model::limiter::Attack, 4},
                                                    {mid, model::limiter::Release, 7}}));
    // Two edits within one block leave that block in the queue once, not twice.
    EXPECT_EQ(queued(), std::vector<int>{mid});
    EXPECT_TRUE(w->grpbx_limit->isVisible());
    EXPECT_EQ(ButtonColour(w->btn_op_lim[1]).rgba(), kClYellow) << "the list's pop-up is no exit";
}

// ---- the input gain ---------------------------------------------------------------------

struct InputGainCase {
    Qt::Key from; // puts the bar at an end first
    Qt::Key key;
    int position;
    const char* text;
};

void PrintTo(const InputGainCase& c, std::ostream* os) {
    *os << "keys " << c.from << ", " << c.key;
}

class InputGain : public Strip, public testing::WithParamInterface<InputGainCase> {};

TEST_P(InputGain, StoresInBlock0AndHidesThePopups) {
    const InputGainCase& c = GetParam();
    // Has to come before the delay box opens: moving the input gain hides the pop-ups, and the
    // final check needs one that was open until the tested key.
    QTest::keyClick(w->rztrckbr_ingain, c.from);
    click(w->btn_op_delay[0]);
    forget();
    const model::GroupImage before = w->GroupImage;
    QTest::keyClick(w->rztrckbr_ingain, c.key);
    EXPECT_EQ(w->rztrckbr_ingain->value(), c.position);
    EXPECT_EQ(w->lbl28->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(stored(0, Gain), c.position);
    EXPECT_TRUE(onlyWithin(before, 0, {Gain, Gain + 1}));
    EXPECT_EQ(queued(), std::vector<int>{0});
    EXPECT_FALSE(w->grpbx_delay->isVisible());
}

// From the end at 300, PageDown goes back 10 positions to 290, which reads (290 - 300) / 5 = -2
// dB.
INSTANTIATE_TEST_SUITE_P(Strip, InputGain,
                         testing::Values(InputGainCase{Qt::Key_Home, Qt::Key_Right, 1, "-59.8dB"},
                                         InputGainCase{Qt::Key_End, Qt::Key_PageDown, 290, "-2dB"},
                                         InputGainCase{Qt::Key_Home, Qt::Key_End, 300, "0dB"}));

// ---- the wheel on the track bars -------------------------------------------------------

struct BarCase {
    const char* name;
    std::function<QSlider*(TForm1&)> bar;
    Box box;    // the bar's pop-up
    int output; // opened for this output; -2: the input gain, which has no pop-up
    int block;
    int offset;
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class BarWheel : public Strip, public testing::WithParamInterface<BarCase> {};

// After a click on a bar every wheel event moves it by one position, whatever the delta
// and wherever over the window the pointer is.
TEST_P(BarWheel, ClickOpensTheWheelOneEventOnePosition) {
    const BarCase& c = GetParam();
    QSlider* bar = c.bar(*w.form);
    // There is no box to open for the input gain, and its case's box value is not used. Keys bring
    // the bar to 100 instead: Home to 0, then ten page steps of 10.
    if (c.output == -2) {
        QTest::keyClick(bar, Qt::Key_Home);
        for (int k = 0; k < 10; ++k)
            QTest::keyClick(bar, Qt::Key_PageUp);
    } else {
        // 100 leaves room on both sides, so no step of the wheel runs into an end of the bar.
        store(c.block, c.offset, 100);
        click(opener(c.box, c.output));
    }
    ASSERT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->value(), 100);
    click(bar);
    EXPECT_TRUE(w->WheelOpen);
    EXPECT_EQ(w->ActiveField.ActiveFieldName, bar->objectName());
    // Read after the click and not assumed to be 100, because a click on a slider can itself move
    // it.
    const int p0 = bar->value();
    forget();

    // Each pair is a delta and the distance from p0 expected after it. The 360 counts as one event
    // and moves from +1 to +2, not by three; the two negative events then lead back to p0.
    const std::vector<std::pair<int, int>> steps = {{120, 1}, {360, 2}, {-120, 1}, {-120, 0}};
    for (const auto& [delta, moved] : steps) {
        // Upward events are sent to the bar and downward ones to grp2, so both places of the
        // pointer are covered.
        wheel(delta > 0 ? static_cast<QWidget*>(bar) : w->grp2, delta);
        EXPECT_EQ(bar->value(), p0 + moved) << delta;
        EXPECT_EQ(stored(c.block, c.offset), p0 + moved) << delta;
    }
    EXPECT_EQ(queued(), std::vector<int>{c.block});
}

INSTANTIATE_TEST_SUITE_P(
    Strip, BarWheel,
    testing::Values(
        BarCase{"InputGain", [](TForm1& f) { return f.rztrckbr_ingain; }, Box::Gain, -2, 0, Gain},
        BarCase{"HighGain", [](TForm1& f) { return f.rztrckbr_gain; }, Box::Gain, 0, 18, Gain},
        BarCase{"MainDelay", [](TForm1& f) { return f.rztrckbr_delay; }, Box::Delay, -1, 0, Delay},
        BarCase{"MidDelay", [](TForm1& f) { return f.rztrckbr_delay; }, Box::Delay, 1, 37, Delay}),
    [](const testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

// ---- closing ----------------------------------------------------------------------------

struct CloseCase {
    Box box;
    int output;
    // Finds the close button of the box; for the delay and limiter boxes it goes by the plain
    // names btn2 and btn3.
    std::function<QPushButton*(TForm1&)> x;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << static_cast<int>(c.box) << "/" << c.output;
}

class Closing : public Strip, public testing::WithParamInterface<CloseCase> {};

// Leaving a box returns its buttons to normal and leaves it open; its X hides it.
TEST_P(Closing, ExitResetsTheButtonsXHidesTheBox) {
    const CloseCase& c = GetParam();
    QPushButton* button = opener(c.box, c.output);
    click(button);
    ASSERT_EQ(ButtonColour(button).rgba(), kClYellow);

    // Clicking an edit outside the box takes the focus away from it, which is what counts as
    // leaving.
    click(w->edt22);
    ASSERT_TRUE(w->edt22->hasFocus());
    EXPECT_TRUE(box(c.box)->isVisible());
    EXPECT_TRUE(othersNormal(c.box, nullptr));

    // The box is still visible at this point, and its button has to turn yellow again all the
    // same.
    click(button);
    ASSERT_EQ(ButtonColour(button).rgba(), kClYellow);
    click(c.x(*w.form));
    EXPECT_FALSE(box(c.box)->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Strip, Closing,
    testing::Values(CloseCase{Box::Gain, 2, [](TForm1& f) { return f.btn_grpbx_gain_close; }},
                    CloseCase{Box::Delay, -1, [](TForm1& f) { return f.btn2; }},
                    CloseCase{Box::Limit, 1, [](TForm1& f) { return f.btn3; }}));

// Tabbing into a crossover edit leaves the box open: its bar still writes the pop-up's
// value, while the wheel now steps the crossover.
TEST_F(Strip, CrossoverFocusKeepsTheBoxAndItsTarget) {
    refill(model::Mid);
    store(model::StripBlock(model::High), Gain, 100);
    click(w->btn_op_gain[0]);
    w->edt_op3hpf_freq->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w->edt_op3hpf_freq->hasFocus());
    EXPECT_TRUE(w->grpbx_gain->isVisible());
    EXPECT_EQ(ButtonColour(w->btn_op_gain[0]).rgba(), kBtnNormal);
    forget();

    model::GroupImage before = w->GroupImage;
    // keyClick() hands the key to the bar itself while the focus stays in the edit. High's 100
    // becomes 101 although the edit belongs to Mid, so the box has kept the target it was opened
    // with.
    QTest::keyClick(w->rztrckbr_gain, Qt::Key_Right);
    EXPECT_EQ(changes(before), (std::vector<Change>{{model::StripBlock(model::High), Gain, 101}}));
    EXPECT_EQ(queued(), std::vector<int>{model::StripBlock(model::High)});

    // A fresh snapshot, or the gain byte just written would count as a change outside the filter
    // block.
    before = w->GroupImage;
    wheel(w->edt_op3hpf_freq, 120);
    EXPECT_EQ(w->rztrckbr_gain->value(), 101);
    EXPECT_TRUE(onlyWithin(before, model::FilterBlock(model::Mid), {model::filter::HpfFreq}));
    EXPECT_FALSE(changes(before).empty());
}

// ---- each pop-up writes its own value ---------------------------------------------------

// A bar or list of a box that is not the open one still writes where its own box was last
// opened, never into the block of the box open now.
TEST_F(Strip, EachBoxKeepsItsOwnTarget) {
    // With 10 stored, the Down key below has a next item to go to.
    w->GroupImage.setByte(model::LimiterBlock(model::Low), model::limiter::Threshold, 10);
    // The order matters: Mid's delay is opened last, so if the boxes shared one target it would be
    // block 37, and the gain and limiter steps would change that block and fail.
    click(w->btn_op_gain[0]);  // High's gain: block 18
    click(w->btn_op_lim[2]);   // Low's limiter: block 58
    click(w->btn_op_delay[1]); // Mid's delay, open now: block 37
    ASSERT_TRUE(w->grpbx_delay->isVisible());
    ASSERT_FALSE(w->grpbx_gain->isVisible());
    ASSERT_FALSE(w->grpbx_limit->isVisible());

    struct Step {
        QWidget* control;
        Qt::Key key;
        int block;
        // An initializer_list does not own its numbers. They live as long as the steps array
        // because each Step is initialised in place with braces; a Step filled from a temporary
        // list later on would be left pointing at nothing.
        std::initializer_list<int> offsets;
    };
    const Step steps[] = {
        {w->rztrckbr_gain, Qt::Key_PageUp, model::StripBlock(model::High), {Gain, Gain + 1}},
        {w->cbb_lim_thr,
         Qt::Key_Down,
         model::LimiterBlock(model::Low),
         {model::limiter::Threshold}},
        {w->rztrckbr_delay, Qt::Key_PageUp, model::StripBlock(model::Mid), {Delay, Delay + 1}},
    };
    // The first two controls sit in hidden boxes by now. They can still be driven, since the key
    // is sent to the widget and needs no focus.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.control->objectName().toStdString());
        forget();
        const model::GroupImage before = w->GroupImage;
        QTest::keyClick(step.control, step.key);
        EXPECT_FALSE(changes(before).empty());
        EXPECT_TRUE(onlyWithin(before, step.block, step.offsets));
        EXPECT_EQ(queued(), std::vector<int>{step.block});
    }
}

// ---- hiding a box closes its bar's wheel -----------------------------------------------

struct HideCase {
    const char* name;
    // Gets the fixture as well as the form, because some cases hide the box by a real click and
    // others by a menu action or an incoming reply.
    std::function<void(Strip&, TForm1&)> hide;
    bool away; // hidden while another window has the activation, as while a menu is open
};

void PrintTo(const HideCase& c, std::ostream* os) {
    *os << c.name;
}

class Hiding : public Strip, public testing::WithParamInterface<HideCase> {};

TEST_P(Hiding, AHiddenBarTakesNoMoreNotches) {
    const HideCase& c = GetParam();
    store(model::StripBlock(model::High), Gain, 100);
    click(w->btn_op_gain[0]);
    // Arms the wheel for the bar. Without it the notches at the end would be ignored in any case
    // and the test would show nothing.
    click(w->rztrckbr_gain);
    ASSERT_TRUE(w->WheelOpen);
    // The armed control is recorded by its object name, so this literal has to follow if the bar
    // is renamed in the form.
    ASSERT_EQ(w->ActiveField.ActiveFieldName, QStringLiteral("rztrckbr_gain"));
    if (c.away)
        awayAndBack([&] { c.hide(*this, *w.form); });
    else
        c.hide(*this, *w.form);
    ASSERT_FALSE(w->grpbx_gain->isVisible());
    // Hiding the box can queue and store by itself, as the Mute case does in Mid's block, so the
    // queue is cleared and the snapshot taken afterwards.
    forget();
    const model::GroupImage before = w->GroupImage;
    const int position = w->rztrckbr_gain->value();

    wheel(w->grp2, 120);
    wheel(w->rztrckbr_gain, 120);
    EXPECT_EQ(w->rztrckbr_gain->value(), position);
    EXPECT_EQ(changes(before), std::vector<Change>{});
    EXPECT_EQ(queued(), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(
    Strip, Hiding,
    testing::Values(HideCase{"CloseButton",
                             [](Strip& s, TForm1& f) { s.click(f.btn_grpbx_gain_close); }, false},
                    HideCase{"Mute", [](Strip& s, TForm1& f) { s.click(f.btn_op_mute[1]); }, false},
                    HideCase{"BridgeCommand", [](Strip&, TForm1& f) { f.NoBTL1->trigger(); }, true},
                    HideCase{"GroupReply",
                             [](Strip&, TForm1& f) {
                                 // The reply repeats the bytes the form already holds, so it is
                                 // the arrival of the reply that hides the box and not a changed
                                 // value.
                                 const std::vector<std::uint8_t> image(f.GroupImage.bytes.begin(),
                                                                       f.GroupImage.bytes.end());
                                 apptest::Deliver(f, apptest::Reply(protocol::CmdGroup, image));
                             },
                             true}),
    [](const testing::TestParamInfo<HideCase>& info) { return std::string(info.param.name); });

// ---- the wheel goes to the focus ---------------------------------------------------------

// With the window's wheel closed, a notch goes to the focused control, not to the bar or
// list under the pointer.
TEST_F(Strip, UnhandledWheelGoesToTheFocusedControl) {
    const int mid = model::LimiterBlock(model::Mid);
    w->GroupImage.setByte(mid, model::limiter::Threshold, 10);
    click(w->btn_op_lim[1]);
    w->cbb_lim_thr->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w->cbb_lim_thr->hasFocus());
    // With the window's wheel open the notch would go to the armed control, and the focus would
    // have no say in the rest of the test.
    ASSERT_FALSE(w->WheelOpen);
    forget();
    const int inputGain = w->rztrckbr_ingain->value();
    model::GroupImage before = w->GroupImage;

    // The pointer is over the input gain, yet the focused list takes the notch and goes one item
    // down, from 10 to 11.
    wheel(w->rztrckbr_ingain, -120);
    EXPECT_EQ(w->rztrckbr_ingain->value(), inputGain);
    EXPECT_EQ(w->cbb_lim_thr->currentIndex(), 11);
    EXPECT_EQ(changes(before), (std::vector<Change>{{mid, model::limiter::Threshold, 11}}));
    EXPECT_EQ(queued(), std::vector<int>{mid});

    // An edit has the focus: a list under the pointer keeps its choice.
    click(w->edt22);
    forget();
    before = w->GroupImage;
    const int attack = w->cbb_lim_att->currentIndex();
    // Leaving the box did not hide it, so its list can still be under the pointer while the edit
    // has the focus.
    wheel(w->cbb_lim_att, -120);
    wheel(w->rztrckbr_ingain, 120);
    EXPECT_EQ(w->cbb_lim_att->currentIndex(), attack);
    EXPECT_EQ(w->rztrckbr_ingain->value(), inputGain);
    EXPECT_EQ(changes(before), std::vector<Change>{});
    EXPECT_EQ(queued(), std::vector<int>{});
}

// A box opened keeps the focus itself, so that a track bar nobody clicked takes no notch;
// and a focused bar whose wheel was closed (by Undo, a read-back) takes none either.
TEST_F(Strip, OnlyAnArmedTrackBarTakesTheWheel) {
    struct Case {
        const char* name;
        // Brings the form into the state under test and returns the bar to watch. The lambdas use
        // EXPECT because ASSERT needs a function that returns void.
        std::function<QSlider*(Strip&, TForm1&)> prepare; // the bar that must stand still
    };
    const Case cases[] = {
        {"High's gain box opened",
         [](Strip& s, TForm1& f) {
             s.click(f.btn_op_gain[0]);
             EXPECT_EQ(QApplication::focusWidget(), f.grpbx_gain);
             return f.rztrckbr_gain;
         }},
        {"Mid's delay box opened",
         [](Strip& s, TForm1& f) {
             s.click(f.btn_op_delay[1]);
             EXPECT_EQ(QApplication::focusWidget(), f.grpbx_delay);
             return f.rztrckbr_delay;
         }},
        {"input gain armed, then a read-back",
         [](Strip& s, TForm1& f) {
             s.click(f.rztrckbr_ingain);
             EXPECT_TRUE(f.WheelOpen);
             const std::vector<std::uint8_t> image(f.GroupImage.bytes.begin(),
                                                   f.GroupImage.bytes.end());
             apptest::Deliver(f, apptest::Reply(protocol::CmdGroup, image));
             // Held writes queue nothing, so with the flag set the empty queue checked below would
             // say nothing about the wheel.
             f.WritesHeld = false;
             EXPECT_FALSE(f.WheelOpen);
             return f.rztrckbr_ingain;
         }},
        {"input gain armed, then Undo",
         [](Strip& s, TForm1& f) {
             // Gives Undo an edit to take back.
             s.click(f.btn_op_mute[2]);
             s.click(f.rztrckbr_ingain);
             QTest::keyClick(f.rztrckbr_ingain, Qt::Key_Z, Qt::ControlModifier);
             EXPECT_FALSE(f.WheelOpen);
             return f.rztrckbr_ingain;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSlider* bar = c.prepare(*this, *w.form);
        forget();
        const model::GroupImage before = w->GroupImage;
        const int position = bar->value();
        wheel(w->img_eqbackground, 120);
        wheel(bar, -120);
        EXPECT_EQ(bar->value(), position);
        EXPECT_EQ(changes(before), std::vector<Change>{});
        // The two notches go in opposite directions. A bar that took both would stand at its old
        // position with the image as before, and only the queue would still show that it had
        // moved.
        EXPECT_EQ(queued(), std::vector<int>{});
        click(w->edt22); // leaves the box
    }
}

// ---- what is not an exit -----------------------------------------------------------------

// Another window taking the activation and giving it back leaves the box, its yellow
// button and the bar's wheel as they were.
TEST_F(Strip, ActivationElsewhereIsNoExit) {
    store(model::StripBlock(model::Low), Gain, 100);
    click(w->btn_op_gain[2]);
    click(w->rztrckbr_gain);
    const int p0 = w->rztrckbr_gain->value();
    awayAndBack();
    EXPECT_TRUE(w->grpbx_gain->isVisible());
    EXPECT_EQ(ButtonColour(w->btn_op_gain[2]).rgba(), kClYellow);
    ASSERT_TRUE(w->WheelOpen);
    forget();
    // There is no new click on the bar: the wheel armed before the switch of windows has to carry
    // this notch.
    wheel(w->rztrckbr_gain, 120);
    EXPECT_EQ(w->rztrckbr_gain->value(), p0 + 1);
    EXPECT_EQ(stored(model::StripBlock(model::Low), Gain), p0 + 1);
    EXPECT_EQ(queued(), std::vector<int>{model::StripBlock(model::Low)});
}

// ---- before the first read-back ----------------------------------------------------------

TEST_F(Strip, WritesHeldChangeModelAndLookButQueueNothing) {
    const int high = model::StripBlock(model::High);
    const int mid = model::StripBlock(model::Mid);
    const int low = model::StripBlock(model::Low);
    const int lowLimiter = model::LimiterBlock(model::Low);
    // The toggles start at off, so that one click on each gives 1, and release starts at 0, so
    // that End has to move its list to reach 7.
    for (const auto& [blockNo, offset] :
         {std::pair{high, model::strip::Mute}, std::pair{mid, model::strip::Polarity},
          std::pair{0, model::strip::Polarity}, std::pair{low, model::strip::Recoup},
          std::pair{lowLimiter, model::limiter::Release}})
        w->GroupImage.setByte(blockNo, offset, 0);
    // Gives both bars a way to go: Mid's gain opens at 100 and ends at 325, and Main's delay opens
    // at 0 and ends at 1440.
    store(mid, Gain, 100);
    store(0, Delay, 0);
    w->WritesHeld = true;

    click(w->btn_op_mute[0]);
    click(w->btn_op_pol[1]);
    click(w->btn_in0_pol);
    click(w->btn_op2_bassp);
    // Home comes first so that End surely moves the bar; on a bar already at 300, End alone would
    // change nothing and store nothing.
    QTest::keyClick(w->rztrckbr_ingain, Qt::Key_Home);
    QTest::keyClick(w->rztrckbr_ingain, Qt::Key_End);
    click(w->btn_op_gain[1]);
    QTest::keyClick(w->rztrckbr_gain, Qt::Key_End);
    click(w->btn_in0_delay);
    QTest::keyClick(w->rztrckbr_delay, Qt::Key_End);
    click(w->btn_op_lim[2]);
    w->cbb_lim_rel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->cbb_lim_rel, Qt::Key_End);

    EXPECT_EQ(w->GroupImage.byteOf(high, model::strip::Mute), 1);
    EXPECT_EQ(ButtonColour(w->btn_op_mute[0]), QColor::fromRgb(kClRed));
    EXPECT_EQ(w->GroupImage.byteOf(mid, model::strip::Polarity), 1);
    EXPECT_EQ(w->btn_op_pol[1]->text(), QStringLiteral("-"));
    EXPECT_EQ(w->GroupImage.byteOf(0, model::strip::Polarity), 1);
    EXPECT_EQ(w->btn_in0_pol->text(), QStringLiteral("-"));
    EXPECT_EQ(w->GroupImage.byteOf(low, model::strip::Recoup), 1);
    EXPECT_EQ(ButtonColour(w->btn_op2_bassp), QColor::fromRgb(kClRed));
    EXPECT_EQ(stored(0, Gain), 300);
    EXPECT_EQ(w->lbl28->text(), QStringLiteral("0dB"));
    EXPECT_EQ(stored(mid, Gain), 325);
    EXPECT_EQ(w->albl1->text(), QStringLiteral("5dB"));
    EXPECT_EQ(stored(0, Delay), 1440);
    EXPECT_EQ(w->albl2->text(), QStringLiteral("14.976 ms"));
    EXPECT_EQ(w->GroupImage.byteOf(lowLimiter, model::limiter::Release), 7);
    // The queue is never cleared in this test, so the empty list speaks for all the steps above
    // and not just for the last one.
    EXPECT_EQ(queued(), std::vector<int>{});
}

} // namespace
