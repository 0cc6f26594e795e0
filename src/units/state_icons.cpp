/*
 * Gives each unit state a colour and draws its icon in that colour on a transparent square pixmap.
 * StateIcon takes the colour from StateColor, so text painted with the one matches the other.
 */
#include "units/state_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace units {

// Online leaves the switch for the last return, so green is also the answer for a value outside
// the enum.
QColor StateColor(model::UnitState state) {
    switch (state) {
    case model::UnitState::Offline:
        return QColor(112, 112, 112);
    case model::UnitState::Hot:
        return QColor(200, 30, 30);
    case model::UnitState::Limiting:
        return QColor(196, 120, 0);
    case model::UnitState::Online:
        break;
    }
    return QColor(30, 140, 60);
}

QIcon StateIcon(model::UnitState state, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = StateColor(state);
    // The margin leaves room for the outline, which is drawn half outside the box. At size 16 the
    // margin is 1.92 and the pen 1.6 wide, so 0.8 sticks out. Below size 10 the pen stays 1 wide.
    const qreal m = size * 0.12; // margin
    const QRectF box(m, m, size - 2 * m, size - 2 * m);
    QPen outline(colour.darker(130), qMax(1.0, size / 10.0));
    outline.setJoinStyle(Qt::MiterJoin);
    p.setPen(outline);
    switch (state) {
    case model::UnitState::Offline: {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
        // Starting a quarter in from the corners keeps the cross inside the circle: its arms reach
        // about 0.35 of the width from the centre, the circle 0.5.
        const qreal d = box.width() * 0.25;
        p.drawLine(box.topLeft() + QPointF(d, d), box.bottomRight() - QPointF(d, d));
        p.drawLine(box.topRight() + QPointF(-d, d), box.bottomLeft() + QPointF(d, -d));
        break;
    }
    case model::UnitState::Hot: {
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top());
        triangle.lineTo(box.bottomRight());
        triangle.lineTo(box.bottomLeft());
        triangle.closeSubpath();
        p.setBrush(colour);
        p.drawPath(triangle);
        break;
    }
    case model::UnitState::Limiting: {
        QPainterPath diamond;
        diamond.moveTo(box.center().x(), box.top());
        diamond.lineTo(box.right(), box.center().y());
        diamond.lineTo(box.center().x(), box.bottom());
        diamond.lineTo(box.left(), box.center().y());
        diamond.closeSubpath();
        p.setBrush(colour);
        p.drawPath(diamond);
        break;
    }
    case model::UnitState::Online:
        p.setBrush(colour);
        p.drawEllipse(box);
        break;
    }
    return QIcon(pixmap);
}

} // namespace units
