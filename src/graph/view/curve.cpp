#include "graph/view/graph_view.h"
#include "graph/view/raster.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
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

// A background kept as indexes into its few colours goes straight into the target: a row
// the same as the one above is copied from the target's row above, any other is looked up
// pixel by pixel. No 32-bit image of it is made in between.
void expandIndexed(QImage& target, const QImage& background) {
    std::array<QRgb, 256> colours;
    colours.fill(0xFF000000u);
    const QList<QRgb> table = background.colorTable();
    for (qsizetype i = 0; i < std::min<qsizetype>(table.size(), 256); ++i)
        colours[static_cast<std::size_t>(i)] = table[i] | 0xFF000000u;
    const int width = background.width();
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < background.height(); ++y) {
        const uchar* in = background.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        if (y > 0 && std::memcmp(in, background.constScanLine(y - 1),
                                 static_cast<std::size_t>(width)) == 0) {
            std::memcpy(out, target.constScanLine(y - 1), rowBytes);
            continue;
        }
        for (int x = 0; x < width; ++x)
            out[x] = colours[in[x]];
    }
}

void copyBackground(QImage& target, const QImage& background) {
    if (target.isNull() || target.size() != background.size() ||
        target.format() != QImage::Format_RGB32)
        target = QImage(background.size(), QImage::Format_RGB32);
    if (target.isNull())
        return;
    if (background.format() == QImage::Format_Indexed8) {
        expandIndexed(target, background);
        return;
    }
    const QImage src = background.format() == QImage::Format_RGB32
                           ? background
                           : background.convertToFormat(QImage::Format_RGB32);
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
// x + 1, whose last row the next step starts on. `line(x, from, to)` draws the rows of a
// column as detail::vLine does.
template <typename Line> void curveStep(int x, int y0, int y1, Line line) {
    const int n = std::abs(y1 - y0);
    if (n == 0) {
        line(x, y0, y0 + 1);
        return;
    }
    const int dir = y1 > y0 ? 1 : -1;
    const int split = y0 + dir * ((n + 1) / 2);
    line(x, y0, split);
    line(x + 1, split, y1);
}

void curveStep(QImage& img, int x, int y0, int y1, QRgb colour) {
    curveStep(x, y0, y1,
              [&](int at, int from, int to) { detail::vLine(img, at, from, to, colour); });
}

// Rows inside the frame EqBackGroundDraw draws (its top at row 17, its bottom at H - 24).
constexpr int kInsideTop = 18;
int insideBottom(const Geometry& g) {
    return g.H - 25;
}

// detail::vLine held to the rows top .. bottom.
void vLineWithin(QImage& img, int x, int y0, int y1, int top, int bottom, QRgb colour) {
    if (x < 0 || x >= img.width() || y0 == y1)
        return;
    const int from = std::max({y0 < y1 ? y0 : y1 + 1, top, 0});
    const int to = std::min({y0 < y1 ? y1 - 1 : y0, bottom, img.height() - 1});
    for (int y = from; y <= to; ++y)
        reinterpret_cast<QRgb*>(img.scanLine(y))[x] = colour;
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

// One handle picture for each band's point.
static_assert(std::tuple_size_v<HandleBitmaps> == kBandSlots);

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

void DrawOverlayCurve(QImage& target, const Curve& levels, const Geometry& g, QRgb colour) {
    if (target.isNull() || !detail::isRgb32(target))
        return;
    const int top = kInsideTop;
    const int bottom = insideBottom(g);
    const auto line = [&](int x, int from, int to) {
        vLineWithin(target, x, from, to, top, bottom, colour);
    };
    const int first = g.firstColumn();
    const int last = std::min(g.lastColumn(), 41 + kCurveLength - 1);
    bool inRun = false;
    int y = 0;
    for (int x = first; x <= last; ++x) {
        const double level = levels[static_cast<std::size_t>(x - 41)];
        if (std::isnan(level)) {
            if (inRun)
                line(x - 1, y, y + 1);
            inRun = false;
            continue;
        }
        const int row = curveRow(g, level);
        if (inRun)
            curveStep(x - 1, y, row, line);
        y = row;
        inRun = true;
    }
    if (inRun)
        line(last, y, y + 1);
}

void DrawSummedCurve(QImage& target, const Curve& sum, const Geometry& g) {
    if (target.isNull() || !detail::isRgb32(target))
        return;
    drawLevels(target, g, kSummedCurve,
               [&](int x) { return sum[static_cast<std::size_t>(x - 41)]; });
}

} // namespace graph
