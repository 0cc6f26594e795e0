// The four bridge configurations: model byte, menu checks, hidden buttons, pictures.
#include "session_access.h"
#include "window_fixture.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using apptest::Window;

namespace {

// The values are indices into the form's BridgePictures, so their order must match that array.
enum Pic { Straight = 0, FromAbove = 1, FromBelow = 2 };

// One mode and the window state it must lead to. The shown flags cover the six buttons of an
// output, while high and mid name the pictures on rows 1 and 2.
struct BridgeCase {
    int mode;
    void (TForm1::*handler)(QObject*);
    bool highShown;
    bool midShown;
    Pic high;
    Pic mid;
};

// Modes 1 and 2 hide the same buttons and differ in the Mid picture alone. The mode is also the
// position of the checked menu item in the test below.
const BridgeCase kCases[] = {
    {0, &TForm1::NoBTL1Click, true, true, Straight, Straight},
    {1, &TForm1::Lowmidbridge1Click, true, false, Straight, FromBelow},
    {2, &TForm1::highmidbridge1Click, true, false, Straight, FromAbove},
    {3, &TForm1::LowmidBTLhighlow1Click, false, false, FromBelow, FromBelow},
};

// QImage comparison takes the pixel format into account, so both sides are brought to one format
// first.
QImage Shown(const QLabel* l) {
    return l->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Here d counts outputs from 0 for High to 2 for Low, one less than the channel number.
std::array<QPushButton*, 6> OutputButtons(TForm1& w, int d) {
    const auto at = static_cast<std::size_t>(d);
    return {w.btn_op_mute[at], w.btn_op_gain[at],  w.btn_op_eq[at],
            w.btn_op_lim[at],  w.btn_op_delay[at], w.btn_op_pol[at]};
}

// Goes through all 16 pairs, a mode to itself included, so that nothing left over from the
// previous mode can go unnoticed.
TEST(Bridge, EachModeFromEveryOther) {
    Window w;
    w->WritesHeld = false;
    const std::array<QAction*, 4> items = {w->NoBTL1, w->Lowmidbridge1, w->highmidbridge1,
                                           w->LowmidBTLhighlow1};
    for (const BridgeCase& from : kCases) {
        for (const BridgeCase& c : kCases) {
            SCOPED_TRACE(testing::Message() << "from " << from.mode << " to " << c.mode);
            (w.form.get()->*from.handler)(nullptr);
            // The first handler has queued block 0 as well; without clearing, the check at the end
            // would pass even if the second queued nothing.
            session::TestAccess::pending(*w->Session).clearAll();
            // The box is opened so that finding it hidden later proves that the handler closed it.
            w->grpbx_gain->show();
            (w.form.get()->*c.handler)(nullptr);

            EXPECT_EQ(w->GroupImage.byteOf(0, model::strip::Bridge), c.mode);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(items[static_cast<std::size_t>(i)]->isChecked(), i == c.mode);
            // isHidden reports the button's own state, whereas isVisible would also depend on its
            // parents being shown.
            for (QPushButton* b : OutputButtons(*w.form, 0))
                EXPECT_EQ(!b->isHidden(), c.highShown) << b->objectName().toStdString();
            for (QPushButton* b : OutputButtons(*w.form, 1))
                EXPECT_EQ(!b->isHidden(), c.midShown) << b->objectName().toStdString();
            for (QPushButton* b : OutputButtons(*w.form, 2))
                EXPECT_FALSE(b->isHidden()) << "the Low output is never hidden";
            EXPECT_FALSE(w->btn_op2_bassp->isHidden());
            EXPECT_EQ(Shown(w->rowPictures[1]),
                      w->BridgePictures[c.high].convertToFormat(QImage::Format_ARGB32));
            EXPECT_EQ(Shown(w->rowPictures[2]),
                      w->BridgePictures[c.mid].convertToFormat(QImage::Format_ARGB32));
            EXPECT_TRUE(w->grpbx_gain->isHidden());
            EXPECT_TRUE(w->Session->pending().test(0));
            EXPECT_EQ(w->Session->pending().lowest(), 0) << "only block 0 is queued";
        }
    }
}

// Mode 3 replaces both bridge pictures, which makes it the strictest case for the two rows that
// must stay.
TEST(Bridge, OtherPicturesAndModelBytesStay) {
    Window w;
    const QImage main = Shown(w->rowPictures[0]);
    const QImage low = Shown(w->rowPictures[3]);
    const model::GroupImage before = w->GroupImage;
    w->LowmidBTLhighlow1Click();
    EXPECT_EQ(Shown(w->rowPictures[0]), main);
    EXPECT_EQ(Shown(w->rowPictures[3]), low);
    // Starting from the image before the click and changing one byte makes the comparison cover
    // the rest of the model too.
    model::GroupImage expected = before;
    expected.setByte(0, model::strip::Bridge, 3);
    EXPECT_EQ(w->GroupImage, expected) << "only the bridge byte changes";
}

// Mode 3 hides the High and the Mid buttons, so one altered button of each goes through hiding and
// showing.
TEST(Bridge, ReturningToNoBtlKeepsButtonStates) {
    Window w;
    SetButtonColour(w->btn_op_mute[1], QColor::fromRgb(kClRed));
    w->btn_op_pol[0]->setText(QStringLiteral("-"));
    w->LowmidBTLhighlow1Click();
    w->NoBTL1Click();
    EXPECT_FALSE(w->btn_op_mute[1]->isHidden());
    EXPECT_EQ(ButtonColour(w->btn_op_mute[1]), QColor::fromRgb(kClRed));
    EXPECT_EQ(w->btn_op_pol[0]->text(), QStringLiteral("-"));
}

TEST(Bridge, HeldWritesQueueNothing) {
    Window w;
    // A new window starts with writes held; the test rests on that and stops here if it changes.
    ASSERT_TRUE(w->WritesHeld);
    w->highmidbridge1Click();
    EXPECT_FALSE(w->Session->pending().any());
    EXPECT_EQ(w->GroupImage.byteOf(0, model::strip::Bridge), 2);
}

// Triggering the action goes through its signal connection, which the tests that call the handlers
// directly leave out.
TEST(Bridge, MenuItemRunsItsHandler) {
    Window w;
    w->WritesHeld = false;
    w->Lowmidbridge1->trigger();
    EXPECT_EQ(w->GroupImage.byteOf(0, model::strip::Bridge), 1);
    EXPECT_TRUE(w->Lowmidbridge1->isChecked());
    EXPECT_FALSE(w->NoBTL1->isChecked());
    EXPECT_TRUE(w->btn_op_eq[1]->isHidden());
    EXPECT_TRUE(w->Session->pending().test(0));
}

} // namespace
