// The window's one event filter: keys, focus and mouse release of the registered fields.
#include "window_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using apptest::Window;

namespace {

// The log of one set of handlers, in the order in which they were called.
struct Seen {
    QStringList events;
};

// Builds handlers that write each call into the caller's log, which they hold by reference. Keys
// are logged before they are altered, so the log shows what arrived even when the handler then
// swallows it. Both key handlers swallow by writing through their reference: 0 for a key, a null
// QChar for a character.
FieldHandlers Recording(Seen& seen) {
    FieldHandlers h;
    h.keyDown = [&seen](QObject* sender, int& key, Qt::KeyboardModifiers) {
        seen.events << QStringLiteral("down %1 %2").arg(sender->objectName()).arg(key);
        if (key == Qt::Key_Up)
            key = 0; // swallowed: no character follows
    };
    h.keyPress = [&seen](QObject*, QChar& key) {
        seen.events << QStringLiteral("press %1").arg(key.unicode());
        if (!key.isDigit() && key != QLatin1Char('.') && key.unicode() != 8)
            key = QChar(); // the field takes digits, the point and Backspace only
    };
    h.enter = [&seen](QObject* sender) { seen.events << "enter " + sender->objectName(); };
    h.exit = [&seen](QObject* sender) { seen.events << "exit " + sender->objectName(); };
    h.mouseUp = [&seen](QObject* sender) { seen.events << "up " + sender->objectName(); };
    return h;
}

TEST(FieldEvents, KeysGoThroughKeyDownThenKeyPress) {
    Window w;
    QLineEdit* edit = w->edt22;
    edit->clear();
    Seen seen;
    w->OnFieldEvents(edit, Recording(seen));

    // The "a" is nulled in keyPress, so "1a2.5" leaves "12.5". Backspace comes through the same
    // handler as character 8 and has to be let through to delete the 5.
    QTest::keyClicks(edit, QStringLiteral("1a2.5"));
    EXPECT_EQ(edit->text(), QStringLiteral("12.5")) << "a swallowed character reaches no text";
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("12."));

    seen.events.clear();
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Return);
    // Up was zeroed in keyDown, so no press follows it. Return passes keyDown and is logged as
    // character 13 before keyPress nulls it.
    EXPECT_EQ(seen.events, (QStringList{QStringLiteral("down edt22 %1").arg(Qt::Key_Up),
                                        QStringLiteral("down edt22 %1").arg(Qt::Key_Return),
                                        QStringLiteral("press 13")}));
}

TEST(FieldEvents, FocusAndMouseReleaseReachTheirControlOnly) {
    Window w;
    w->show();
    // A widget has the keyboard focus only while its window is active, so without this the waits
    // for hasFocus() below could not succeed.
    QApplication::setActiveWindow(w.form.get());
    Seen first, second;
    w->OnFieldEvents(w->edt22, Recording(first));
    w->OnFieldEvents(w->edt_save2dev, Recording(second));

    w->edt22->setFocus();
    ASSERT_TRUE(apptest::WaitFor([&] { return w->edt22->hasFocus(); }));
    w->edt_save2dev->setFocus();
    ASSERT_TRUE(apptest::WaitFor([&] { return w->edt_save2dev->hasFocus(); }));
    QTest::mouseClick(w->edt_save2dev, Qt::LeftButton);

    EXPECT_EQ(first.events, (QStringList{"enter edt22", "exit edt22"}));
    // The click lands on an edit that already has the focus, so it adds a mouse release but no
    // second enter.
    EXPECT_EQ(second.events, (QStringList{"enter edt_save2dev", "up edt_save2dev"}));

    // Registering again replaces the handlers; the old ones hear nothing more.
    Seen replaced;
    w->OnFieldEvents(w->edt22, Recording(replaced));
    w->edt22->setFocus();
    ASSERT_TRUE(apptest::WaitFor([&] { return w->edt22->hasFocus(); }));
    EXPECT_EQ(replaced.events, QStringList{"enter edt22"});
    // Still the two events from before: the new enter went to the replacement alone.
    EXPECT_EQ(first.events.size(), 2);
}

} // namespace
