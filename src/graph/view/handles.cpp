#include "graph/view/graph_view.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace graph {
namespace {

// Bands 9 and 10 reuse the colours of bands 1 and 2.
constexpr std::array<QRgb, 10> kBandColours = {
    qRgb(161, 8, 8),   qRgb(161, 84, 8), qRgb(161, 161, 8),   qRgb(8, 161, 8), qRgb(8, 161, 161),
    qRgb(70, 96, 131), qRgb(91, 8, 161), qRgb(161, 161, 161), qRgb(161, 8, 8), qRgb(161, 84, 8)};

// The handle is blitted at (x - 10, y - 10), so pixel (10, 10) is the band's point; the ring
// is centred there and stays clear of the square's edges (it spans pixels 2 to 18).
constexpr int kCentre = 10;
constexpr double kRingInner = 7.5;
constexpr double kRingOuter = 8.5;

void drawRing(QImage& img, QRgb colour) {
    for (int y = 0; y < kHandleSize; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kHandleSize; ++x) {
            const double d = std::hypot(x - kCentre, y - kCentre);
            if (d >= kRingInner && d < kRingOuter)
                row[x] = colour;
        }
    }
}

// The number's ink is centred on the band's point so that the handle reads the same at
// every band.
void drawNumber(QImage& img, int number, QRgb colour) {
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    QFont font(QStringLiteral("Arial"));
    // Two digits at the labels' size would touch the ring.
    font.setPixelSize(number >= 10 ? 9 : 11);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(QColor::fromRgb(colour));
    const QString text = QString::number(number);
    const QRect ink = QFontMetrics(font, &img).tightBoundingRect(text);
    const int left = (2 * kCentre + 1 - ink.width()) / 2;
    const int top = (2 * kCentre + 1 - ink.height()) / 2;
    p.drawText(left - ink.left(), top - ink.top(), text);
}

} // namespace

QColor BandHandleColour(int band) {
    if (band < 0 || band >= static_cast<int>(kBandColours.size()))
        return {};
    return QColor::fromRgb(kBandColours[static_cast<std::size_t>(band)]);
}

HandleBitmaps MakeHandleBitmaps() {
    HandleBitmaps handles;
    for (std::size_t b = 0; b < handles.size(); ++b) {
        QImage img(kHandleSize, kHandleSize, QImage::Format_RGB32);
        img.fill(kGraphFill);
        drawRing(img, kBandColours[b]);
        drawNumber(img, static_cast<int>(b) + 1, kBandColours[b]);

        // The pictures keep the device software's colour key: everything still in the
        // background colour is left out when the handle is drawn.
        QImage keyed = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < kHandleSize; ++y) {
            auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
            for (int x = 0; x < kHandleSize; ++x)
                if (row[x] == kGraphFill)
                    row[x] = 0;
        }
        handles[b] = keyed;
    }
    return handles;
}

} // namespace graph
