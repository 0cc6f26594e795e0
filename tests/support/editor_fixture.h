#pragma once

// The window shown and active, as a user has it, with the writes released as after the
// first read-back: what the editor suites type, click and drag into.
#include "session_access.h"
#include "window_fixture.h"

#include "model/pending_blocks.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace apptest {

// A click into a control: the focus, then the release.
inline void ClickInto(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, control->height() / 2));
}
// Clicks into an edit, replaces its text as typed and confirms with Enter (or leaves it
// unconfirmed, for the next focus change to judge).
inline void TypeInto(QLineEdit* edit, const QString& text, bool enter = true) {
    ClickInto(edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
}
// Chooses an item of a list from the keyboard, as a user who tabbed to it does: every
// step is a choice of its own.
inline void Choose(QComboBox* list, int item) {
    list->setFocus(Qt::TabFocusReason);
    if (list->currentIndex() < 0)
        QTest::keyClick(list, Qt::Key_Home);
    while (list->currentIndex() != item) {
        const int was = list->currentIndex();
        QTest::keyClick(list, was < item ? Qt::Key_Down : Qt::Key_Up);
        if (list->currentIndex() == was)
            break;
    }
}
// One wheel notch (or any delta) over a control, as the platform delivers it.
inline bool WheelOver(QWidget* over, int delta, QPoint angle = {}) {
    const QPoint at(over->width() / 2, over->height() / 2);
    if (angle.isNull())
        angle = QPoint(0, delta);
    QWheelEvent e(at, over->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(over, &e);
    return e.isAccepted();
}
// Shows the window and makes it the active one, as a user has it.
inline bool ShowActive(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}
// The write units queued, lowest first.
inline std::vector<int> QueuedUnits(const model::PendingBlocks& pending) {
    std::vector<int> units;
    for (int u = 0; u < model::kWriteUnitCount; ++u)
        if (pending.test(u))
            units.push_back(u);
    return units;
}

class Editing : public testing::Test {
protected:
    Window w;

    void SetUp() override {
        ASSERT_TRUE(ShowActive(w.form.get()));
        w->WritesHeld = false;
    }

    void click(QWidget* control) { ClickInto(control); }
    void typeInto(QLineEdit* edit, const QString& text) { TypeInto(edit, text); }
    static bool wheel(QWidget* over, int delta, QPoint angle = {}) {
        return WheelOver(over, delta, angle);
    }
    std::vector<int> queued() const { return QueuedUnits(w.form->Session->pending()); }
    // Shows the channel's values in the panel again, after a test changed the image.
    void refill(int channel = 0) {
        if (channel == 0)
            w->btn_in0_eqClick(w->btn_in0_eq);
        else
            w->btn_op0_eqClick(w->btn_op_eq[static_cast<std::size_t>(channel - 1)]);
    }
};

} // namespace apptest
