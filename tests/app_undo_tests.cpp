#include "session_access.h"
// Undo and redo of edits in the window, through real keys and clicks, and the summed
// response of the outputs on the graph.
#include "editor_fixture.h"

#include "graph/summed_response.h"
#include "graph/view/graph_view.h"
#include "model/block_map.h"
#include "model/filter_types.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSlider>

using apptest::Editing;

namespace {

class Undo : public Editing {
protected:
    // Ctrl+Z and friends as the user types them, to whatever has the focus.
    void keys(int key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : w.form.get();
        QTest::keyClick(to, static_cast<Qt::Key>(key), mods);
    }
    void undo() { keys(Qt::Key_Z); }
    void redo() { keys(Qt::Key_Y); }
    model::GroupImage image() const { return w.form->GroupImage; }
    QString undoText() const { return w.form->Undo1->text(); }
    QString redoText() const { return w.form->Redo1->text(); }
    // The menu as the user sees it: each action's text and whether it can be chosen.
    void expectMenu(const QString& undoItem, const QString& redoItem) {
        EXPECT_EQ(undoText(), undoItem);
        EXPECT_EQ(w->Undo1->isEnabled(), undoItem != QStringLiteral("Undo"));
        EXPECT_EQ(redoText(), redoItem);
        EXPECT_EQ(w->Redo1->isEnabled(), redoItem != QStringLiteral("Redo"));
    }
    QLabel* graph() { return w->img_eqbackground; }
};

TEST_F(Undo, ATypedValueIsTakenBackAndQueuedAgain) {
    expectMenu(QStringLiteral("Undo"), QStringLiteral("Redo"));
    click(w->btn_op_eq[1]); // Mid
    const model::GroupImage before = image();
    const QString shown = w->edt_op3eq_gain[2]->text();
    typeInto(w->edt_op3eq_gain[2], QStringLiteral("-6"));
    const model::GroupImage after = image();
    ASSERT_NE(after, before);
    expectMenu(QStringLiteral("Undo Mid band 3 gain"), QStringLiteral("Redo"));

    session::TestAccess::pending(*w->Session).clearAll();
    undo(); // the focus is still in the field, its typing confirmed
    EXPECT_EQ(image(), before);
    EXPECT_EQ(w->edt_op3eq_gain[2]->text(), shown);
    EXPECT_EQ(w->CurrentChannel, model::Mid) << "the panel stays on its channel";
    EXPECT_EQ(queued(), std::vector<int>{model::BandBlock(model::Mid, 2)});
    expectMenu(QStringLiteral("Undo"), QStringLiteral("Redo Mid band 3 gain"));

    session::TestAccess::pending(*w->Session).clearAll();
    redo();
    EXPECT_EQ(image(), after);
    EXPECT_EQ(w->edt_op3eq_gain[2]->text(), QStringLiteral("-6.0"));
    EXPECT_EQ(queued(), std::vector<int>{model::BandBlock(model::Mid, 2)});
    expectMenu(QStringLiteral("Undo Mid band 3 gain"), QStringLiteral("Redo"));

    // Ctrl+Shift+Z is redo too; a new edit drops what could be redone.
    undo();
    keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(image(), after);
    undo();
    click(w->btn_op_mute[0]);
    expectMenu(QStringLiteral("Undo High mute"), QStringLiteral("Redo"));
}

TEST_F(Undo, AWholeDragIsOneStep) {
    const model::GroupImage before = image();
    const graph::HandlePoint h = w->Responses.HandlePoints[0][4];
    QTest::mousePress(graph(), Qt::LeftButton, {}, {h.x, h.y});
    for (int k = 1; k <= 8; ++k) {
        const QPoint at(h.x + 6 * k, h.y + 3 * k);
        QMouseEvent e(QEvent::MouseMove, at, graph()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(graph(), &e);
    }
    EXPECT_EQ(undoText(), QStringLiteral("Undo")) << "nothing is a step before the release";
    QTest::mouseRelease(graph(), Qt::LeftButton, {}, {h.x + 48, h.y + 24});
    ASSERT_NE(image(), before);
    expectMenu(QStringLiteral("Undo Main band 5"), QStringLiteral("Redo"));
    session::TestAccess::pending(*w->Session).clearAll();
    undo();
    EXPECT_EQ(image(), before);
    EXPECT_EQ(queued(), std::vector<int>{model::BandBlock(model::Main, 4)});
    EXPECT_EQ(w->Responses.HandlePoints[0][4].x, h.x) << "the curve and its handle follow";
    EXPECT_EQ(w->Responses.HandlePoints[0][4].y, h.y);
    expectMenu(QStringLiteral("Undo"), QStringLiteral("Redo Main band 5"));
}

// The link ends in the middle of a drag (the watchdog, a cable pulled): what the drag
// changed is one step of its own, not part of the next edit's.
TEST_F(Undo, ADragCutShortByTheLinkIsAStepOfItsOwn) {
    apptest::OpenWithoutPort(*w.form);
    const model::GroupImage before = image();
    const graph::HandlePoint h = w->Responses.HandlePoints[0][4];
    QTest::mousePress(graph(), Qt::LeftButton, {}, {h.x, h.y});
    for (int k = 1; k <= 4; ++k) {
        const QPoint at(h.x + 6 * k, h.y + 3 * k);
        QMouseEvent e(QEvent::MouseMove, at, graph()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(graph(), &e);
    }
    ASSERT_TRUE(w->GraphDragging);
    const model::GroupImage dragged = image();
    ASSERT_NE(dragged, before);
    w->Session->lose();
    ASSERT_FALSE(w->Session->link().LinkOpen);
    w->Form4->hide();
    EXPECT_FALSE(w->GraphDragging);
    expectMenu(QStringLiteral("Undo Main band 5"), QStringLiteral("Redo"));

    click(w->btn_op_mute[0]);
    expectMenu(QStringLiteral("Undo High mute"), QStringLiteral("Redo"));
    undo();
    EXPECT_EQ(image(), dragged) << "the mute alone is taken back";
    undo();
    EXPECT_EQ(image(), before);
}

TEST_F(Undo, AStripButtonIsTakenBackOnScreenToo) {
    const model::GroupImage before = image();
    click(w->btn_op_mute[1]); // Mid
    click(w->btn_op_pol[2]);  // Low
    expectMenu(QStringLiteral("Undo Low polarity"), QStringLiteral("Redo"));
    session::TestAccess::pending(*w->Session).clearAll();
    undo();
    EXPECT_EQ(w->btn_op_pol[2]->text(), QStringLiteral("+"));
    expectMenu(QStringLiteral("Undo Mid mute"), QStringLiteral("Redo Low polarity"));
    undo();
    EXPECT_EQ(image(), before);
    EXPECT_EQ(ButtonColour(w->btn_op_mute[1]), ButtonFace());
    EXPECT_EQ(queued(),
              (std::vector<int>{model::StripBlock(model::Mid), model::StripBlock(model::Low)}));
}

TEST_F(Undo, QuickWheelNotchesOnOneFieldAreOneStep) {
    click(w->edt_op3eq_freq[6]);
    const model::GroupImage before = image();
    for (int k = 0; k < 5; ++k)
        wheel(w->edt_op3eq_freq[6], 120);
    ASSERT_NE(image(), before);
    undo();
    EXPECT_EQ(image(), before) << "five notches within a second, one step";
    expectMenu(QStringLiteral("Undo"), QStringLiteral("Redo Main band 7 frequency"));
}

TEST_F(Undo, NothingIsQueuedWhileWritesAreHeld) {
    w->WritesHeld = true; // before the first read-back of a device
    const model::GroupImage before = image();
    click(w->btn_op_mute[0]);
    typeInto(w->edt_op3hpf_freq, QStringLiteral("100"));
    ASSERT_TRUE(queued().empty());
    undo();
    undo();
    EXPECT_EQ(image(), before);
    EXPECT_EQ(ButtonColour(w->btn_op_mute[0]), ButtonFace());
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(w->WritesHeld);
}

TEST_F(Undo, CtrlZInAFieldTakesBackItsUnconfirmedTyping) {
    click(w->btn_op_mute[0]); // a step the field's Ctrl+Z must not reach
    QLineEdit* q = w->edt_op3eq_qval[3];
    const QString shown = q->text();
    click(q);
    QTest::keyClick(q, Qt::Key_End);
    QTest::keyClicks(q, QStringLiteral("9"));
    ASSERT_EQ(q->text(), shown + QStringLiteral("9"));
    const model::GroupImage before = image();
    QTest::keyClick(q, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(q->text(), shown);
    EXPECT_EQ(image(), before);
    expectMenu(QStringLiteral("Undo High mute"), QStringLiteral("Redo"));
    // Without typing left, Ctrl+Z is the window's again.
    QTest::keyClick(q, Qt::Key_Z, Qt::ControlModifier);
    expectMenu(QStringLiteral("Undo"), QStringLiteral("Redo High mute"));
}

// Ctrl+U is the menu's wherever the focus is: in a field it switches the sum and changes no
// text, where the line edit's own key would empty the field.
TEST_F(Undo, MenuShortcutsWorkInAFieldWithoutChangingIt) {
    for (QLineEdit* field : {w->edt_op3eq_gain[2], w->edt_op3hpf_freq, w->edt_save2dev}) {
        SCOPED_TRACE(field->objectName().toStdString());
        click(field);
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral("1"));
        const QString typed = field->text();
        const bool was = w->Sumofoutputs1->isChecked();
        QTest::keyClick(field, Qt::Key_U, Qt::ControlModifier);
        EXPECT_EQ(field->text(), typed);
        EXPECT_NE(w->Sumofoutputs1->isChecked(), was) << "the sum was switched";
        EXPECT_TRUE(queued().empty());
        QTest::keyClick(field, Qt::Key_Escape);
    }
}

TEST_F(Undo, AnImageFromOutsideClearsTheHistory) {
    click(w->btn_op_mute[0]);
    ASSERT_TRUE(w->Undo1->isEnabled());
    std::vector<std::uint8_t> group(w->GroupImage.bytes.begin(), w->GroupImage.bytes.end());
    apptest::Deliver(*w.form, apptest::Reply(protocol::CmdGroup, group));
    expectMenu(QStringLiteral("Undo"), QStringLiteral("Redo"));
    const model::GroupImage read = image();
    undo();
    EXPECT_EQ(image(), read);

    click(w->btn_op_mute[1]);
    ASSERT_TRUE(w->Undo1->isEnabled());
    w->btn_connect->click(); // a new connection (none here to open: it fails)
    expectMenu(QStringLiteral("Undo"), QStringLiteral("Redo"));
}

TEST_F(Undo, TheMenusSitAfterBridgeConfig) {
    QStringList titles;
    for (QAction* a : w->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Bridge Config"), QStringLiteral("Edit"),
                                   QStringLiteral("View"), QStringLiteral("Link"),
                                   QStringLiteral("&Tuning")}));
    EXPECT_EQ(w->Undo1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(w->Redo1->shortcuts(),
              (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Y")),
                                   QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));
    EXPECT_EQ(w->Sumofoutputs1->text(), QStringLiteral("Sum of outputs"));
    EXPECT_EQ(w->Sumofoutputs1->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));
    EXPECT_TRUE(w->Sumofoutputs1->isCheckable());
    EXPECT_FALSE(w->Sumofoutputs1->isChecked());
}

// ---- the summed response --------------------------------------------------------------

// Pixels the summed curve's white took over from a picture without it.
int NewWhitePixels(const QImage& without, const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += apptest::Pixel(img, x, y) == graph::kSummedCurve &&
                 apptest::Pixel(without, x, y) != graph::kSummedCurve;
    return n;
}

TEST_F(Undo, TheSumIsDrawnWhileOnAndFollowsEveryEdit) {
    click(w->btn_op_eq[0]); // High: its crossover shapes the sum
    const QImage plain = w->GraphPicture.copy();

    keys(Qt::Key_U); // Ctrl+U
    ASSERT_TRUE(w->Sumofoutputs1->isChecked());
    const QImage summed = w->GraphPicture.copy();
    EXPECT_GT(NewWhitePixels(plain, summed), 300) << "a curve across the graph";
    // Exactly the summed curve over the channel's picture.
    QImage expected = plain.copy();
    graph::Curve sum{};
    ASSERT_TRUE(graph::SummedResponse(w->Geometry, w->GroupImage, sum));
    graph::DrawSummedCurve(expected, sum, w->Geometry);
    EXPECT_EQ(summed, expected);

    // A strip edit changes no curve of the channel, but the sum.
    click(w->btn_op_pol[1]); // Mid inverted
    EXPECT_NE(w->GraphPicture, summed);
    ASSERT_TRUE(graph::SummedResponse(w->Geometry, w->GroupImage, sum));
    expected = plain.copy();
    graph::DrawSummedCurve(expected, sum, w->Geometry);
    EXPECT_EQ(w->GraphPicture, expected);

    // All three muted: nothing to draw.
    for (QPushButton* m : w->btn_op_mute)
        click(m);
    EXPECT_EQ(w->GraphPicture, plain);

    // Off again: the picture as it is without the sum.
    for (QPushButton* m : w->btn_op_mute)
        click(m);
    keys(Qt::Key_U);
    EXPECT_FALSE(w->Sumofoutputs1->isChecked());
    EXPECT_EQ(w->GraphPicture, plain);
}

} // namespace
