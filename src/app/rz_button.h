#pragma once

#include <QColor>
#include <QPalette>
#include <QPushButton>

// The window's own button class: a face colour from the palette, and a hot-track colour
// shown while the pointer is over the button. Standard buttons are plain QPushButtons.
class RzButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    void setHotTrackColour(const QColor& c);
    QColor hotTrackColour() const { return hot_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateHotPalette();

    QColor hot_;
    // The button's palette with the hot-track face, made once per change: a palette made
    // anew for every paint would be a new key of the style's pixmap cache each time.
    QPalette hotPalette_;
};
