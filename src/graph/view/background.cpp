#include "graph/view/graph_view.h"
#include "graph/view/raster.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <array>
#include <cmath>

namespace graph {
namespace {

// The grid frequencies, in the order the label offsets below refer to them by index.
constexpr std::array<double, 27> kGridFrequencies = {
    20,  30,  40,  50,   60,   70,   80,   90,   100,  200,  300,  400,  500,  600,
    700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};

constexpr std::array<const char*, 10> kLevelLabels = {"+15dB", "+10dB", " +5dB", "  0dB", " -5dB",
                                                      "-10dB", "-15dB", "-20dB", "-25dB", "-30dB"};

struct FrequencyLabel {
    const char* text;
    int gridIndex; // -1: the 20 kHz line
    int offset;
};

constexpr std::array<FrequencyLabel, 10> kFrequencyLabels = {{
    {"20Hz", 0, 11},
    {"50Hz", 3, 11},
    {"100Hz", 8, 14},
    {"200Hz", 9, 14},
    {"500Hz", 12, 14},
    {"1KHz", 17, 11},
    {"2KHz", 18, 11},
    {"5KHz", 21, 11},
    {"10KHz", 26, 14},
    {"20KHz", -1, 14},
}};

// Rows of the level grid, frame top and bottom included.
std::array<int, 10> levelRows(int height) {
    std::array<int, 10> rows{};
    rows[0] = 17;
    for (int j = 1; j <= 8; ++j)
        rows[static_cast<std::size_t>(j)] = static_cast<int>((height - 40) / 9.0 * j) + 17;
    rows[9] = height - 24;
    return rows;
}

// The grid spans one column less than FreqToX, so a curve point at a grid frequency may sit
// one column right of its line; the device software draws it this way.
int gridColumn(const Geometry& g, double f) {
    return static_cast<int>(std::log10(f / 20) * (g.W - 47 - g.L - g.R) / 3) + 41 + g.L;
}

// Windows TextOut with an opaque brush: the advance-by-height box is filled, then the glyphs
// are drawn with their cell's top-left at `topLeft`.
void opaqueText(QPainter& p, const QFontMetrics& fm, QPoint topLeft, const QString& text) {
    const QRect box(topLeft, QSize(fm.horizontalAdvance(text), fm.height()));
    p.fillRect(box, QColor::fromRgb(kGraphFill));
    p.drawText(topLeft.x(), topLeft.y() + fm.ascent(), text);
}

} // namespace

QImage EqBackGroundDraw(const Geometry& g) {
    using detail::hLine;
    using detail::vLine;

    QImage img(g.W, g.H, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    img.fill(kGraphFill);

    const int right = g.W - 6;
    const int bottom = g.H - 24;
    hLine(img, 41, right, 17, kGraphFrame);
    vLine(img, right, 17, bottom, kGraphFrame);
    hLine(img, right, 41, bottom, kGraphFrame);
    vLine(img, 41, bottom, 17, kGraphFrame);

    const std::array<int, 10> rows = levelRows(g.H);
    for (int j = 1; j <= 8; ++j)
        hLine(img, 42, right, rows[static_cast<std::size_t>(j)], kGraphGrid);

    std::array<int, 27> columns{};
    for (std::size_t k = 0; k < kGridFrequencies.size(); ++k) {
        columns[k] = gridColumn(g, kGridFrequencies[k]);
        vLine(img, columns[k], 18, bottom, kGraphGrid);
    }
    const int column20k = g.W - g.R - 6;
    vLine(img, column20k, 18, bottom, kGraphGrid);

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    // A Windows "Arial" 8 at 96 dpi is 11 pixels; a pixel size keeps the picture
    // independent of the screen. Aliased glyphs: each label pixel is text or box.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(QColor::fromRgb(kGraphText));
    const QFontMetrics fm(font, &img);

    for (std::size_t j = 0; j < kLevelLabels.size(); ++j)
        opaqueText(p, fm, QPoint(4, rows[j] + 1 - 8), QString::fromLatin1(kLevelLabels[j]));

    for (const FrequencyLabel& label : kFrequencyLabels) {
        const int x =
            label.gridIndex < 0 ? column20k : columns[static_cast<std::size_t>(label.gridIndex)];
        opaqueText(p, fm, QPoint(x - label.offset, bottom + 2), QString::fromLatin1(label.text));
    }
    return img;
}

} // namespace graph
