#pragma once

// The window shown and active, as a user has it, with the writes released as after the
// first read-back: what the editor suites type, click and drag into.
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace apptest {

class Editing : public testing::Test {
protected:
    Window w;

    void SetUp() override {
        w->show();
        QApplication::setActiveWindow(w.form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
        w->WritesHeld = false;
    }

    // A click into a control: the focus, then the release.
    void click(QWidget* control) {
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, control->height() / 2));
    }
    // Clicks into an edit, replaces its text as typed and confirms with Enter.
    void typeInto(QLineEdit* edit, const QString& text) {
        click(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // One wheel notch (or any delta) over a control, as the platform delivers it.
    static bool wheel(QWidget* over, int delta, QPoint angle = {}) {
        const QPoint at(over->width() / 2, over->height() / 2);
        if (angle.isNull())
            angle = QPoint(0, delta);
        QWheelEvent e(at, over->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(over, &e);
        return e.isAccepted();
    }
    // The write units queued, lowest first.
    std::vector<int> queued() const {
        std::vector<int> units;
        for (int u = 0; u < model::kWriteUnitCount; ++u)
            if (w.form->PendingBlocks.test(u))
                units.push_back(u);
        return units;
    }
    // Shows the channel's values in the panel again, after a test changed the image.
    void refill(int channel = 0) {
        if (channel == 0)
            w->btn_in0_eqClick(w->btn_in0_eq);
        else
            w->btn_op0_eqClick(w->btn_op_eq[static_cast<std::size_t>(channel - 1)]);
    }
};

} // namespace apptest
