#pragma once

#include <QChar>
#include <QObject>
#include <QPoint>

#include <functional>

class TForm1;

// What an edit, a list or a track bar does when keys, the focus or the mouse button reach
// it. Each subsystem registers its controls with the window, whose one event filter
// dispatches; a control without an entry for an event gets the event as usual.
//
// As on the platform the window was designed for, a focus change that only switches
// windows (another window, a message box, a list's pop-up, the menu) is neither an enter
// nor an exit, and a key press carries a character only when it types one: printable
// characters, Backspace and Enter. Tab, Escape, Delete and control combinations reach the
// control untouched.
struct FieldHandlers {
    // Every key, before its character. Setting the key to 0 swallows it.
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> keyDown;
    // The character a key types (Backspace 8, Enter 13). Setting it to QChar() swallows it:
    // it never reaches the text.
    std::function<void(QObject* sender, QChar& key)> keyPress;
    std::function<void(QObject* sender)> enter; // the control got the focus
    std::function<void(QObject* sender)> exit;  // the control lost the focus
    std::function<void(QObject* sender)> mouseUp;
    // A button pressed, and the mouse moved (with the buttons held, none included), at a
    // position in the control's pixels. A handled press grabs the mouse for the control.
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::MouseButtons held, QPoint at)>
        mouseDown;
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::MouseButtons held, QPoint at)>
        mouseMove;
};

// Hands every wheel event over the window to its wheel handler first (app/field_events.cpp).
class WheelRouter : public QObject {
public:
    explicit WheelRouter(TForm1* form);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1* form_;
    bool forwarding_ = false; // an event being handed to the focus: let it pass
};
