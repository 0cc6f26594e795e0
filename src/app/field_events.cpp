#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QWheelEvent>

// One filter for the key, focus and mouse-button events of every registered control, so
// that a subsystem adds a field by one entry instead of a filter of its own.

void TForm1::OnFieldEvents(QWidget* control, FieldHandlers handlers) {
    if (!FieldEvents_.contains(control))
        control->installEventFilter(this);
    FieldEvents_.insert(control, std::move(handlers));
}

namespace {

bool SwitchesWindowsOnly(const QEvent* event) {
    switch (static_cast<const QFocusEvent*>(event)->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return true;
    default:
        return false;
    }
}

// A control combination is a shortcut even where the system reports its letter as text.
bool TypesCharacter(QChar c, Qt::KeyboardModifiers shift) {
    const bool shortcut =
        (shift & (Qt::ControlModifier | Qt::MetaModifier)) && !(shift & Qt::AltModifier);
    return !shortcut && (c.isPrint() || c.unicode() == 8 || c.unicode() == 13);
}

} // namespace

bool TForm1::IsMenuShortcut(const QKeyEvent& key) const {
    const QKeySequence typed(key.keyCombination());
    for (const QAction* a : findChildren<QAction*>()) {
        for (const QKeySequence& s : a->shortcuts())
            if (!s.isEmpty() && s.matches(typed) == QKeySequence::ExactMatch)
                return true;
    }
    return false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const auto it = FieldEvents_.constFind(watched);
    if (it == FieldEvents_.constEnd())
        return QMainWindow::eventFilter(watched, event);
    const FieldHandlers& h = *it;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The menu's shortcuts work wherever the focus is; a control never takes one for
        // its own key (a line edit's Ctrl+U would empty it). Only Ctrl+Z and Ctrl+Y in a
        // field take back and redo typing not yet confirmed, as in any text field; without
        // such typing they are the window's undo and redo.
        if (const auto* key = static_cast<const QKeyEvent*>(event); IsMenuShortcut(*key)) {
            const auto* edit = qobject_cast<const QLineEdit*>(watched);
            const bool undo = key->matches(QKeySequence::Undo);
            const bool redo = key->matches(QKeySequence::Redo) ||
                              key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y);
            const bool typing =
                edit && ((undo && edit->isUndoAvailable()) || (redo && edit->isRedoAvailable()));
            if (!typing) {
                event->ignore();
                return true;
            }
        }
        break;
    case QEvent::KeyPress: {
        // Key down sees every key first; the character it types follows as a key press,
        // and either may swallow the key.
        auto* key = static_cast<QKeyEvent*>(event);
        if (h.keyDown) {
            int code = key->key();
            h.keyDown(watched, code, key->modifiers());
            if (code == 0)
                return true;
        }
        if (h.keyPress && !key->text().isEmpty() &&
            TypesCharacter(key->text().front(), key->modifiers())) {
            QChar c = key->text().front();
            h.keyPress(watched, c);
            if (c.isNull())
                return true;
        }
        break;
    }
    case QEvent::FocusIn:
        if (h.enter && !SwitchesWindowsOnly(event))
            h.enter(watched);
        break;
    case QEvent::FocusOut:
        if (h.exit && !SwitchesWindowsOnly(event))
            h.exit(watched);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (h.mouseDown) {
            auto* m = static_cast<QMouseEvent*>(event);
            h.mouseDown(watched, m->button(), m->buttons(), m->position().toPoint());
            m->accept();
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (h.mouseMove) {
            auto* m = static_cast<QMouseEvent*>(event);
            h.mouseMove(watched, m->button(), m->buttons(), m->position().toPoint());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (h.mouseUp)
            h.mouseUp(watched);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// A window that loses the activation in the middle of a drag may never see its release:
// the drag ends as a release would end it.
void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && GraphDragging)
        img_op0eqbackgroundMouseUp(0, 0);
}

// The window's wheel. Every wheel event over the window goes to FormMouseWheel first; one it
// leaves unhandled goes to the control with the focus, as on the platform the window was
// designed for, never to an unfocused list or track bar that happens to be under the
// pointer.
WheelRouter::WheelRouter(TForm1* form) : QObject(form), form_(form) {
    qApp->installEventFilter(this);
}

bool WheelRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || forwarding_)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != form_)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint angle = wheel->angleDelta();
    const QPoint pixels = wheel->pixelDelta();
    const int delta = angle.y() != 0 ? angle.y() : pixels.y();
    const bool horizontalOnly = delta == 0;
    bool handled = false;
    form_->FormMouseWheel(delta, horizontalOnly, handled);
    if (handled)
        return true;

    QWidget* focus = form_->focusWidget();
    // A track bar takes the wheel only when it is armed, one position a notch, through the
    // window's wheel above; never by itself, three positions at a time.
    if (qobject_cast<QSlider*>(focus))
        return true;
    if (focus && (focus == target || focus->isAncestorOf(target)))
        return false; // the focused control is under the pointer: it has the event
    if (focus && focus->isVisible()) {
        QWheelEvent copy(focus->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                         pixels, angle, wheel->buttons(), wheel->modifiers(), wheel->phase(),
                         wheel->inverted(), wheel->source());
        forwarding_ = true;
        QCoreApplication::sendEvent(focus, &copy);
        forwarding_ = false;
    }
    return true;
}
