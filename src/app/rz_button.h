#pragma once

#include <QColor>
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

private:
    QColor hot_;
};
