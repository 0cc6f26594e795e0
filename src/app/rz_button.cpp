#include "app/rz_button.h"

#include <QEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

void RzButton::setHotTrackColour(const QColor& c) {
    hot_ = c;
    updateHotPalette();
    // Hover events repaint the button as the pointer enters and leaves.
    setAttribute(Qt::WA_Hover, c.isValid());
    update();
}

void RzButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // The face colour itself stays untouched, so a handler that recolours the button while
    // it is hovered is shown as soon as the pointer leaves.
    if (hot_.isValid() && underMouse() && isEnabled())
        opt.palette = hotPalette_;
    p.drawControl(QStyle::CE_PushButton, opt);
}

void RzButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateHotPalette();
}

void RzButton::updateHotPalette() {
    hotPalette_ = palette();
    if (hot_.isValid())
        hotPalette_.setColor(QPalette::Button, hot_);
}
