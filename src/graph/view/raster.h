#pragma once

#include <QImage>

#include <algorithm>

// Direct pixel writes for the graph. The device software draws with the Windows line rule
// (a line covers its start and stops one pixel short of its end); writing the pixels
// ourselves keeps that exact, whatever QPainter's rasteriser does with line ends.
namespace graph::detail {

inline bool isRgb32(const QImage& img) {
    return img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32 ||
           img.format() == QImage::Format_ARGB32_Premultiplied;
}

// Pixels (x, y) for x from x0 up to but not including x1 (or down to x1 + 1 when x1 < x0).
inline void hLine(QImage& img, int x0, int x1, int y, QRgb colour) {
    if (y < 0 || y >= img.height() || x0 == x1)
        return;
    int from = x0 < x1 ? x0 : x1 + 1;
    int to = x0 < x1 ? x1 - 1 : x0; // inclusive
    from = std::max(from, 0);
    to = std::min(to, img.width() - 1);
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = from; x <= to; ++x)
        row[x] = colour;
}

// Pixels (x, y) for y from y0 up to but not including y1 (or down to y1 + 1 when y1 < y0).
inline void vLine(QImage& img, int x, int y0, int y1, QRgb colour) {
    if (x < 0 || x >= img.width() || y0 == y1)
        return;
    int from = y0 < y1 ? y0 : y1 + 1;
    int to = y0 < y1 ? y1 - 1 : y0;
    from = std::max(from, 0);
    to = std::min(to, img.height() - 1);
    for (int y = from; y <= to; ++y)
        reinterpret_cast<QRgb*>(img.scanLine(y))[x] = colour;
}

} // namespace graph::detail
