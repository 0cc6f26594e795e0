#include "graph/view/graph_view.h"
#include "graph/view/raster.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace graph {
namespace {

constexpr std::array<QRgb, 4> kChannelColours = {qRgb(46, 121, 255), qRgb(0, 255, 255),
                                                 qRgb(255, 0, 255), qRgb(255, 255, 0)};

bool isDrawnChannel(int channel) {
    return channel >= 0 && channel < static_cast<int>(kChannelColours.size());
}

// Far beyond any row of the picture (a level of 1e5 maps to about row -470000), yet small
// enough that the row fits an int. A steep 48 dB crossover reaches several hundred units
// below zero at the edges of the graph, so the sum is limited only to keep the conversion
// defined; the pixels inside the picture are the same as without the limit.
constexpr double kLevelLimit = 1e5;

int curveRow(const Geometry& g, double level) {
    if (!(level > -kLevelLimit)) // also catches NaN
        level = -kLevelLimit;
    else if (level > kLevelLimit)
        level = kLevelLimit;
    return GainToY(g, level);
}

void copyBackground(QImage& target, const QImage& background) {
    const QImage src = background.format() == QImage::Format_RGB32
                           ? background
                           : background.convertToFormat(QImage::Format_RGB32);
    if (target.isNull() || target.size() != src.size() || target.format() != QImage::Format_RGB32)
        target = QImage(src.size(), QImage::Format_RGB32);
    if (target.isNull())
        return;
    // bits() detaches first, so a target that shares the background's buffer gets its own.
    uchar* dst = target.bits();
    if (target.bytesPerLine() == src.bytesPerLine()) {
        std::memcpy(dst, src.constBits(), static_cast<std::size_t>(src.sizeInBytes()));
        return;
    }
    const auto rowBytes = static_cast<std::size_t>(src.width()) * 4;
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(target.scanLine(y), src.constScanLine(y), rowBytes);
}

// One step of the curve, from (x, y0) to (x + 1, y1), end pixel excluded as a Windows LineTo
// leaves it: a steep step puts its first half in column x and its second half in column
// x + 1, whose last row the next step starts on.
void curveStep(QImage& img, int x, int y0, int y1, QRgb colour) {
    const int n = std::abs(y1 - y0);
    if (n == 0) {
        detail::vLine(img, x, y0, y0 + 1, colour);
        return;
    }
    const int dir = y1 > y0 ? 1 : -1;
    const int split = y0 + dir * ((n + 1) / 2);
    detail::vLine(img, x, y0, split, colour);
    detail::vLine(img, x + 1, split, y1, colour);
}

// The levels at columns first .. last, one curve step between neighbours.
template <typename LevelAt>
void drawLevels(QImage& img, const Geometry& g, QRgb colour, LevelAt levelAt) {
    const int first = g.firstColumn();
    const int last = std::min(g.lastColumn(), 41 + kCurveLength - 1);
    if (last < first)
        return;
    int y = curveRow(g, levelAt(first));
    for (int x = first + 1; x <= last; ++x) {
        const int next = curveRow(g, levelAt(x));
        curveStep(img, x - 1, y, next, colour);
        y = next;
    }
}

void drawCurve(QImage& img, const ResponseArrays& r, const Geometry& g, int channel, QRgb colour) {
    drawLevels(img, g, colour, [&](int x) { return r.totalAt(channel, x); });
}

} // namespace

QColor ChannelCurveColour(int channel) {
    if (!isDrawnChannel(channel))
        return {};
    return QColor::fromRgb(kChannelColours[static_cast<std::size_t>(channel)]);
}

void DrawEQPoint(QPainter& p, const HandleBitmaps& handles, const ResponseArrays& r, int channel) {
    if (!isDrawnChannel(channel))
        return;
    const auto& points = r.HandlePoints[static_cast<std::size_t>(channel)];
    for (std::size_t b = 0; b < handles.size(); ++b)
        p.drawImage(QPoint(points[b].x - kHandleSize / 2, points[b].y - kHandleSize / 2),
                    handles[b]);
}

void DrawHLpfEQCurve(QImage& target, const QImage& background, const HandleBitmaps& handles,
                     const ResponseArrays& r, const Geometry& g, int channel) {
    copyBackground(target, background);
    if (target.isNull() || !isDrawnChannel(channel))
        return;
    {
        QPainter p(&target);
        DrawEQPoint(p, handles, r, channel);
    }
    drawCurve(target, r, g, channel, kChannelColours[static_cast<std::size_t>(channel)]);
}

void DrawSummedCurve(QImage& target, const Curve& sum, const Geometry& g) {
    if (target.isNull() || !detail::isRgb32(target))
        return;
    drawLevels(target, g, kSummedCurve,
               [&](int x) { return sum[static_cast<std::size_t>(x - 41)]; });
}

} // namespace graph
