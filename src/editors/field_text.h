#pragma once

#include <QLineEdit>
#include <QString>

#include <string>

namespace editors {

// Text set by the program is shown from its first character, as the platform the window
// was designed for shows it, never scrolled to its end.
inline void SetFieldText(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

inline void SetFieldText(QLineEdit* edit, const std::string& text) {
    SetFieldText(edit, QString::fromStdString(text));
}

} // namespace editors
