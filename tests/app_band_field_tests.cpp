/*
 * Checks that text typed, stepped or scrolled into a band field ends as an index into a fixed
 * scale, stored in the block of the shown channel. The larger tests run in one order: write an
 * index into the block, refill the panel so that the fields show that channel, act on a widget,
 * then compare the field's text, the stored index and the queued block numbers. The fixture's
 * window is shared by all steps of a test, so the pending set is cleared wherever earlier steps
 * could have queued something. Text has two forms: a refill shows 1000.0 where an edit leaves
 * 1000.
 */
#include "session_access.h"
// The band fields of the equaliser panel, driven by real keys, clicks and wheel notches.
#include "editor_fixture.h"

#include "model/block_map.h"
#include "model/scales.h"
#include "model/value_text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QSlider>

using apptest::Editing;

namespace {

struct Typed {
    const char* field; // "freq", "gain" or "q"
    int before;        // the index stored before typing
    const char* typed;
    const char* shown; // empty: not a number, the stored value's text comes back
    // The index expected after Enter; when it equals before, the test also expects an empty queue.
    int index;
};

// Editing already brings the gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class BandTyping : public Editing, public testing::WithParamInterface<Typed> {};

} // namespace

TEST_P(BandTyping, EndsOnTheNearestScaleValue) {
    const Typed& c = GetParam();
    constexpr int band = 3;
    const int blockNo = model::BandBlock(model::Mid, band);
    auto block = w->GroupImage.block(blockNo);
    const std::string field = c.field;
    // The offset goes with a width: the frequency index is one byte, gain and Q take two. Reads
    // and writes below have to branch on the same field name, or a neighbouring byte gets
    // involved.
    const int offset = field == "freq"   ? model::band::Freq
                       : field == "gain" ? model::band::Gain
                                         : model::band::Q;
    const auto read = [&] {
        return field == "freq" ? block[model::band::Freq] : model::Get16(block, offset);
    };
    if (field == "freq")
        block[offset] = static_cast<std::uint8_t>(c.before);
    else
        model::Set16(block, offset, static_cast<unsigned>(c.before));
    // The block was changed behind the panel's back. The refill shows Mid, so that the typed value
    // lands in the Mid block that is checked below.
    refill(model::Mid);

    QLineEdit* edit = field == "freq"   ? w->edt_op3eq_freq[band]
                      : field == "gain" ? w->edt_op3eq_gain[band]
                                        : w->edt_op3eq_qval[band];
    typeInto(edit, QString::fromLatin1(c.typed));

    // Converting each scale to a span gives the conditional one common type. The reference binds
    // to a temporary, whose life it extends to the end of the test.
    const auto& scale = field == "freq"   ? std::span<const double>(model::FreqScale)
                        : field == "gain" ? std::span<const double>(model::GainScale)
                                          : std::span<const double>(model::QScale);
    // An empty expectation stands for rejected input: the text must then be that of the index
    // stored before, in the general form and not in the refill's one-decimal form.
    const QString shown =
        *c.shown
            ? QString::fromLatin1(c.shown)
            : QString::fromStdString(model::GeneralText(scale[static_cast<std::size_t>(c.before)]));
    EXPECT_EQ(edit->text(), shown);
    EXPECT_EQ(read(), c.index);
    // Storing the same index again is no edit: typing 1000 over index 136 leaves the queue empty,
    // just as rejected text does.
    EXPECT_EQ(queued(), c.index == c.before ? std::vector<int>{} : std::vector<int>{blockNo});
    EXPECT_EQ(edit->selectedText(), edit->text()) << "Enter selects the whole text";
}

// Values outside a scale land on its end: 30000 gives 243 and a gain of -30 gives 0. Between
// entries the nearest wins, so 1015 and 999 both give 136. Gain entries lie 0.2 apart, which puts
// 0.1 and -0.1 midway; both go to the lower index, 120 and 119.
INSTANTIATE_TEST_SUITE_P(
    Cases, BandTyping,
    testing::Values(Typed{"freq", 100, "30000", "21900", 243}, Typed{"freq", 100, "20", "19.7", 0},
                    Typed{"freq", 100, "55", "55.7", 36}, Typed{"freq", 100, "1015", "1000", 136},
                    Typed{"freq", 100, "999", "1000", 136}, Typed{"freq", 136, "1000", "1000", 136},
                    Typed{"freq", 100, "", "", 100}, Typed{"freq", 100, "1.2.3", "", 100},
                    Typed{"freq", 100, ".", "", 100}, Typed{"gain", 100, "-30", "-24", 0},
                    Typed{"gain", 100, "12.1", "12", 180}, Typed{"gain", 100, "0.1", "0", 120},
                    Typed{"gain", 100, "-0.1", "-0.2", 119}, Typed{"gain", 100, "-", "", 100},
                    Typed{"q", 10, "100", "92.302", 78}, Typed{"q", 10, "0.1", "0.267", 0},
                    Typed{"q", 10, "5", "5.128", 46}),
    [](const testing::TestParamInfo<Typed>& info) {
        // This index is the position of the case in the list, not the expected scale index in
        // Typed. It keeps the names unique although three cases expect 136.
        return std::string(info.param.field) + "_" + std::to_string(info.index);
    });

namespace {

// The text a field shows after an edit. The index must lie inside the scale, as the span does not
// check it.
QString Text(std::span<const double> scale, int index) {
    return QString::fromStdString(model::GeneralText(scale[static_cast<std::size_t>(index)]));
}

} // namespace

// Each field is emptied first, so the text that remains consists of just the keys that were let
// through. A minus sign passes in the gain field but is dropped for frequency and Q.
TEST_F(Editing, DisallowedCharactersNeverReachTheText) {
    click(w->edt_op3eq_freq[0]);
    w->edt_op3eq_freq[0]->clear();
    QTest::keyClicks(w->edt_op3eq_freq[0], QStringLiteral("-1a2e,3 .5"));
    EXPECT_EQ(w->edt_op3eq_freq[0]->text(), QStringLiteral("123.5"));

    click(w->edt_op3eq_qval[0]);
    w->edt_op3eq_qval[0]->clear();
    QTest::keyClicks(w->edt_op3eq_qval[0], QStringLiteral("-4+.0"));
    EXPECT_EQ(w->edt_op3eq_qval[0]->text(), QStringLiteral("4.0"));

    click(w->edt_op3eq_gain[0]);
    w->edt_op3eq_gain[0]->clear();
    QTest::keyClicks(w->edt_op3eq_gain[0], QStringLiteral("-6x.5"));
    EXPECT_EQ(w->edt_op3eq_gain[0]->text(), QStringLiteral("-6.5"));
    QTest::keyClick(w->edt_op3eq_gain[0], Qt::Key_Backspace);
    EXPECT_EQ(w->edt_op3eq_gain[0]->text(), QStringLiteral("-6."));
    // Editing keys and shortcuts are no characters: they work as in any field.
    QTest::keyClick(w->edt_op3eq_gain[0], Qt::Key_Home);
    // Home has put the cursor before the minus sign, so Delete removes the sign and not a digit.
    QTest::keyClick(w->edt_op3eq_gain[0], Qt::Key_Delete);
    EXPECT_EQ(w->edt_op3eq_gain[0]->text(), QStringLiteral("6."));
    // With Ctrl held, Z has to reach the field as undo, not be dropped as a letter; it brings the
    // deleted minus sign back.
    QTest::keyClick(w->edt_op3eq_gain[0], Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->edt_op3eq_gain[0]->text(), QStringLiteral("-6."));
}

// Runs all cases in one window, with the High channel shown. Where after equals before, the key
// must have no effect at all.
TEST_F(Editing, ArrowsStepOneScaleEntryAndStopAtTheBounds) {
    struct Case {
        QLineEdit* edit;
        int offset;
        bool twoBytes;
        std::span<const double> scale;
        int before;
        Qt::Key key;
        int after;
    };
    constexpr int band = 6;
    const int blockNo = model::BandBlock(model::High, band);
    auto block = w->GroupImage.block(blockNo);
    const Case cases[] = {
        {w->edt_op3eq_freq[band], model::band::Freq, false, model::FreqScale, 243, Qt::Key_Up, 243},
        {w->edt_op3eq_freq[band], model::band::Freq, false, model::FreqScale, 0, Qt::Key_Down, 0},
        {w->edt_op3eq_freq[band], model::band::Freq, false, model::FreqScale, 100, Qt::Key_Up, 101},
        {w->edt_op3eq_gain[band], model::band::Gain, true, model::GainScale, 121, Qt::Key_Down,
         120},
        {w->edt_op3eq_gain[band], model::band::Gain, true, model::GainScale, 180, Qt::Key_Up, 180},
        {w->edt_op3eq_qval[band], model::band::Q, true, model::QScale, 78, Qt::Key_Up, 78},
        {w->edt_op3eq_qval[band], model::band::Q, true, model::QScale, 0, Qt::Key_Down, 0},
        // A stored index beyond the scale: shown as the top, and Down goes to the top.
        {w->edt_op3eq_gain[band], model::band::Gain, true, model::GainScale, 65535, Qt::Key_Down,
         180},
        {w->edt_op3eq_freq[band], model::band::Freq, false, model::FreqScale, 250, Qt::Key_Down,
         243},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString() + " " + std::to_string(c.before));
        const auto read = [&] {
            return c.twoBytes ? model::Get16(block, c.offset) : block[c.offset];
        };
        // The width matters for the case that stores 65535, which needs both bytes.
        if (c.twoBytes)
            model::Set16(block, c.offset, static_cast<unsigned>(c.before));
        else
            block[c.offset] = static_cast<std::uint8_t>(c.before);
        refill(model::High);
        // An earlier case may have queued this same block, which would hide or fake a result.
        // Clearing before the click also means that anything queued by leaving the previous case's
        // field would show up.
        session::TestAccess::pending(*w->Session).clearAll();
        click(c.edit);
        const QString shownBefore = c.edit->text();
        QTest::keyClick(c.edit, c.key, Qt::ShiftModifier); // modifiers do not matter
        EXPECT_EQ(read(), c.after);
        // At a bound the text keeps the form the refill gave it, such as 21900.0; a real step
        // rewrites it in the general form.
        if (c.after == c.before) {
            EXPECT_TRUE(queued().empty());
            EXPECT_EQ(c.edit->text(), shownBefore);
        } else {
            EXPECT_EQ(queued(), std::vector<int>{blockNo});
            EXPECT_EQ(c.edit->text(), Text(c.scale, c.after));
        }
    }
}

// Index 136 is 1000 Hz. Validation rewrites the text even if the value is the same, but that alone
// must not queue the block.
TEST_F(Editing, EnterOnAnUnchangedValueRewritesItInTheGeneralForm) {
    auto block = w->GroupImage.block(model::BandBlock(model::Main, 0));
    block[model::band::Freq] = 136;
    refill();
    EXPECT_EQ(w->edt_op3eq_freq[0]->text(), QStringLiteral("1000.0"));
    click(w->edt_op3eq_freq[0]);
    QTest::keyClick(w->edt_op3eq_freq[0], Qt::Key_Return);
    EXPECT_EQ(w->edt_op3eq_freq[0]->text(), QStringLiteral("1000"));
    EXPECT_TRUE(queued().empty());
}

TEST_F(Editing, LeavingAFieldValidatesItAndClosesTheWheel) {
    const int blockNo = model::BandBlock(model::Main, 2);
    click(w->edt_op3eq_gain[2]);
    EXPECT_EQ(w->edt_op3eq_gain[2]->selectedText(), w->edt_op3eq_gain[2]->text())
        << "a click selects the whole text";
    EXPECT_TRUE(w->WheelOpen);
    // The name tells the kind of value and is the same for all bands; the band number is kept
    // apart in ActiveBand.
    EXPECT_EQ(w->ActiveField.ActiveFieldName, QStringLiteral("edt_eq_gain"));
    // The wheel's range ends at the last index of the gain scale, 180, which stands for 12 dB.
    EXPECT_EQ(w->WheelMax, 180);
    // Setting the text from code passes no key filter and stores nothing yet; the value is taken
    // when the focus leaves the field.
    w->edt_op3eq_gain[2]->setText(QStringLiteral("-3")); // pasted, not confirmed
    click(w->edt_op3eq_qval[5]);
    EXPECT_EQ(w->edt_op3eq_gain[2]->text(), QStringLiteral("-3"));
    // Index 120 is 0 dB and a step is 0.2 dB, so -3 dB lies 15 steps lower, at 105.
    EXPECT_EQ(w->GroupImage.valueOf(blockNo, model::band::Gain), 105);
    EXPECT_EQ(queued(), std::vector<int>{blockNo});
    EXPECT_EQ(w->ActiveField.ActiveFieldName, QStringLiteral("edt_eq_qval"));
    EXPECT_EQ(w->ActiveField.ActiveBand, 5);

    // Letters pasted into a field: its value's text comes back, and the wheel is closed.
    w->edt_op3eq_qval[5]->setText(QStringLiteral("abc"));
    // A button takes the focus here, not another band field, so nothing opens the wheel again.
    click(w->btn_op_eq[1]);
    EXPECT_FALSE(w->WheelOpen);
    EXPECT_TRUE(w->ActiveField.ActiveFieldName.isEmpty());
    // An empty field name is what marks that no field is active. The control pointer still names
    // the last one, so it cannot serve as that test.
    EXPECT_EQ(w->ActiveField.ActiveControl, w->edt_op3eq_qval[5]) << "the record stays";
}

TEST_F(Editing, TypeListStoresItsCodeAndEmptiesTheWheel) {
    const int blockNo = model::BandBlock(model::Low, 9);
    refill(model::Low);
    // Makes the gain field active first, so that choosing a type has a field name to clear.
    click(w->edt_op3eq_gain[9]);
    QComboBox* list = w->cbb_op3eq_type[9];
    click(list); // opens the list's pop-up
    // The keys go to the pop-up's view, which handles them while it is open. End picks the last of
    // the five types, code 4.
    QTest::keyClick(list->view(), Qt::Key_End);
    QTest::keyClick(list->view(), Qt::Key_Return);
    EXPECT_EQ(list->currentIndex(), 4);
    EXPECT_EQ(w->GroupImage.byteOf(blockNo, model::band::Type), 4);
    EXPECT_EQ(queued(), std::vector<int>{blockNo});
    EXPECT_TRUE(w->ActiveField.ActiveFieldName.isEmpty());
    EXPECT_EQ(w->ActiveField.ActiveControl, list);
    // With no field to step, the notch goes to the control with the focus: the list.
    wheel(w->img_eqbackground, 120);
    EXPECT_FALSE(w->WheelOpen) << "an empty field name closes the wheel";
    // A notch upwards moves a list one entry back, from 4 to 3, and the new code is stored as if
    // chosen by hand.
    EXPECT_EQ(list->currentIndex(), 3);
    EXPECT_EQ(w->GroupImage.byteOf(blockNo, model::band::Type), 3);
    // Gain was the last active field; its unchanged index shows that the notch did not step it.
    EXPECT_EQ(w->GroupImage.valueOf(blockNo, model::band::Gain), model::kGainIndexZero);
}

TEST_F(Editing, AnUnhandledWheelNeverReachesAnUnfocusedControlUnderThePointer) {
    click(w->edt_op3eq_gain[0]);
    click(w->btn_in0_eq); // the field is left: the wheel is closed, the button has the focus
    ASSERT_FALSE(w->WheelOpen);
    w->rztrckbr_ingain->setValue(150); // room to move either way
    // Moving the slider from code may itself have queued a block, which must not count against the
    // wheel.
    session::TestAccess::pending(*w->Session).clearAll();
    const int gain = w->rztrckbr_ingain->value();
    // The element type is spelled out because the pointers are of different classes and the list
    // could not be deduced.
    for (QWidget* under : std::initializer_list<QWidget*>{w->cbb_op3eq_type[4], w->cbb_op3hpf_type,
                                                          w->rztrckbr_ingain}) {
        // Downwards is the direction that could move a list standing at entry 0; an upward notch
        // would prove nothing there.
        wheel(under, -120);
    }
    EXPECT_EQ(w->cbb_op3eq_type[4]->currentIndex(), 0);
    EXPECT_EQ(w->cbb_op3hpf_type->currentIndex(), 0);
    EXPECT_EQ(w->rztrckbr_ingain->value(), gain);
    EXPECT_TRUE(queued().empty());
}

// The sign of the notch counts, not its size: +120 and +15 each add one, and -480 takes off one,
// which leaves start + 1.
TEST_F(Editing, WheelStepsTheActiveFieldOncePerEvent) {
    const int blockNo = model::BandBlock(model::Mid, 1);
    refill(model::Mid);
    click(w->edt_op3eq_freq[1]);
    auto block = w->GroupImage.block(blockNo);
    const int start = block[model::band::Freq];
    EXPECT_TRUE(wheel(w->img_eqbackground, 120));
    EXPECT_TRUE(wheel(w->rzgrpbx6, 15)); // a fine notch steps as much as a whole one
    EXPECT_EQ(block[model::band::Freq], start + 2);
    EXPECT_EQ(w->edt_op3eq_freq[1]->text(), Text(model::FreqScale, start + 2));
    EXPECT_TRUE(wheel(w->img_eqbackground, -480));
    EXPECT_EQ(block[model::band::Freq], start + 1);
    // A sideways swipe steps nothing, and nothing else gets it either.
    EXPECT_TRUE(wheel(w->img_eqbackground, 0, QPoint(120, 0)));
    EXPECT_EQ(block[model::band::Freq], start + 1);
    // Several steps leave one entry, since pending blocks are marked by number and not counted.
    EXPECT_EQ(queued(), std::vector<int>{blockNo});

    // At the top the notch keeps the index, yet rewrites the text and queues again.
    block[model::band::Freq] = 243;
    // The block is written without a refill and the text made useless, so the right result can
    // only come from the stored index.
    session::TestAccess::pending(*w->Session).clearAll();
    w->edt_op3eq_freq[1]->setText(QStringLiteral("junk"));
    EXPECT_TRUE(wheel(w->img_eqbackground, 120));
    // This differs from the arrow keys, which at a bound neither rewrite the text nor queue.
    EXPECT_EQ(block[model::band::Freq], 243);
    EXPECT_EQ(w->edt_op3eq_freq[1]->text(), QStringLiteral("21900"));
    EXPECT_EQ(queued(), std::vector<int>{blockNo});
}

TEST_F(Editing, BeforeTheFirstReadBackEditsQueueNothing) {
    // Holding stops the queueing alone; the model and the texts go on following the edits.
    w->WritesHeld = true;
    typeInto(w->edt_op3eq_gain[0], QStringLiteral("6"));
    QTest::keyClick(w->edt_op3eq_gain[0], Qt::Key_Up);
    wheel(w->img_eqbackground, 120);
    typeInto(w->edt_op3hpf_freq, QStringLiteral("100"));
    // Typing 6 dB stores 150, Key_Up makes it 151 and the notch 152, which is 32 steps of 0.2 dB
    // above zero, hence 6.4.
    EXPECT_EQ(w->GroupImage.valueOf(model::BandBlock(model::Main, 0), model::band::Gain), 152);
    EXPECT_EQ(w->edt_op3eq_gain[0]->text(), QStringLiteral("6.4"));
    EXPECT_TRUE(queued().empty());
}
