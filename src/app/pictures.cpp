#include "app/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace pictures {
namespace {

constexpr QRgb kArrowBack = 0xFFF0F0F0;
constexpr QRgb kArrowGrey = 0xFF6E6E6E;

QImage Blank(int w, int h, QRgb fill) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

QImage Lamp(const QColor& light, const QColor& dark) {
    QImage img = Blank(25, 25, 0);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(9.5, 9.5), 12);
    g.setColorAt(0, light.lighter(160));
    g.setColorAt(0.6, light);
    g.setColorAt(1, dark);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(2.5, 2.5, 20, 20));
    return img;
}

// The arrow head and shaft every bridge picture ends in, from x0 to the right edge.
void ArrowRight(QPainter& p, qreal x0) {
    QPainterPath path;
    path.moveTo(x0, 10);
    path.lineTo(18, 10);
    path.lineTo(18, 5);
    path.lineTo(28, 13.5);
    path.lineTo(18, 22);
    path.lineTo(18, 17);
    path.lineTo(x0, 17);
    path.closeSubpath();
    p.fillPath(path, QColor::fromRgb(kArrowGrey));
}

// A line from the top (fromAbove) or bottom left corner that turns into the arrow.
QImage Bent(bool fromAbove) {
    QImage img = Blank(30, 27, kArrowBack);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey = QColor::fromRgb(kArrowGrey);
    // The shaft of the arrow is rows 10 to 17; the line joins it at its left end.
    QPainterPath line;
    if (fromAbove) {
        line.addRect(QRectF(3, 0, 5, 17));
    } else {
        line.addRect(QRectF(3, 10, 5, 17));
    }
    p.fillPath(line, grey);
    // The cross bar marks where the bridged output's signal comes in.
    const qreal yBar = fromAbove ? 3 : 22;
    p.fillRect(QRectF(0, yBar, 11, 2), grey);
    ArrowRight(p, 7);
    return img;
}

} // namespace

QImage Connected() {
    return Lamp(QColor(40, 200, 40), QColor(0, 90, 0));
}

QImage Disconnected() {
    return Lamp(QColor(220, 40, 40), QColor(100, 0, 0));
}

QImage StraightArrow() {
    QImage img = Blank(30, 27, kArrowBack);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    ArrowRight(p, 2);
    return img;
}

QImage ArrowFromAbove() {
    return Bent(true);
}

QImage ArrowFromBelow() {
    return Bent(false);
}

QImage MainInput() {
    QImage img = Blank(30, 27, kArrowBack);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey = QColor::fromRgb(kArrowGrey);
    p.setPen(QPen(grey, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 7.5, 12, 12));
    p.setBrush(grey);
    p.drawEllipse(QRectF(6, 11.5, 4, 4));
    p.setPen(QPen(grey, 2.5));
    p.drawLine(QPointF(14, 13.5), QPointF(21, 13.5));
    QPainterPath head;
    head.moveTo(20, 8);
    head.lineTo(28, 13.5);
    head.lineTo(20, 19);
    head.closeSubpath();
    p.fillPath(head, grey);
    return img;
}

QImage RowBar(int width) {
    QImage img = Blank(width, 6, 0xFF808080);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 6);
    g.setColorAt(0, QColor(200, 200, 200));
    g.setColorAt(0.5, QColor(120, 120, 120));
    g.setColorAt(1, QColor(80, 80, 80));
    p.fillRect(img.rect(), g);
    return img;
}

} // namespace pictures
