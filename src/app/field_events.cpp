#include "app/main_window.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

// One filter for the key, focus and mouse-button events of every registered control, so
// that a subsystem adds a field by one entry instead of a filter of its own.

void TForm1::OnFieldEvents(QWidget* control, FieldHandlers handlers) {
    if (!FieldEvents_.contains(control))
        control->installEventFilter(this);
    FieldEvents_.insert(control, std::move(handlers));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const auto it = FieldEvents_.constFind(watched);
    if (it == FieldEvents_.constEnd())
        return QMainWindow::eventFilter(watched, event);
    const FieldHandlers& h = *it;
    switch (event->type()) {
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
        if (h.keyPress && !key->text().isEmpty()) {
            QChar c = key->text().front();
            h.keyPress(watched, c);
            if (c.isNull())
                return true;
        }
        break;
    }
    case QEvent::FocusIn:
        if (h.enter)
            h.enter(watched);
        break;
    case QEvent::FocusOut:
        if (h.exit)
            h.exit(watched);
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
