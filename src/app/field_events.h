#pragma once

#include <QChar>

#include <functional>

class QObject;

// What an edit, a list or a track bar does when keys, the focus or the mouse button reach
// it. Each subsystem registers its controls with the window, whose one event filter
// dispatches; a control without an entry for an event gets the event as usual.
struct FieldHandlers {
    // Every key, before its character. Setting the key to 0 swallows it.
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> keyDown;
    // The character a key types (Backspace 8, Enter 13). Setting it to QChar() swallows it:
    // it never reaches the text.
    std::function<void(QObject* sender, QChar& key)> keyPress;
    std::function<void(QObject* sender)> enter; // the control got the focus
    std::function<void(QObject* sender)> exit;  // the control lost the focus
    std::function<void(QObject* sender)> mouseUp;
};
