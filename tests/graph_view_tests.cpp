#include "graph/summed_response.h"
#include "graph/view/graph_view.h"
#include "model/defaults.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace graph;

namespace {

const Geometry& G() {
    return DefaultGeometry();
}

constexpr QRgb kFill = qRgb(20, 20, 20);
constexpr QRgb kFrame = qRgb(128, 128, 128);
constexpr QRgb kGrid = qRgb(64, 64, 64);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kMain = qRgb(46, 121, 255);

// The positions of the 720 x 250 picture, written out rather than derived.
const std::vector<int> kGridRows = {40, 63, 87, 110, 133, 157, 180, 203};
const std::vector<int> kGridColumns = {101, 135, 159, 177, 193, 206, 217, 227, 236, 294,
                                       328, 352, 371, 386, 399, 410, 420, 429, 487, 521,
                                       545, 564, 579, 592, 604, 613, 622, 681};
const std::vector<int> kFactoryHandleColumns = {99, 124, 148, 172, 196, 221, 245, 269, 293, 318};

struct Label {
    std::string text;
    int left;
    int top;
};

const std::vector<Label> kLabels = {
    {"+15dB", 4, 10},    {"+10dB", 4, 33},    {" +5dB", 4, 56},    {"  0dB", 4, 80},
    {" -5dB", 4, 103},   {"-10dB", 4, 126},   {"-15dB", 4, 150},   {"-20dB", 4, 173},
    {"-25dB", 4, 196},   {"-30dB", 4, 219},   {"20Hz", 90, 228},   {"50Hz", 166, 228},
    {"100Hz", 222, 228}, {"200Hz", 280, 228}, {"500Hz", 357, 228}, {"1KHz", 418, 228},
    {"2KHz", 476, 228},  {"5KHz", 553, 228},  {"10KHz", 608, 228}, {"20KHz", 667, 228},
};

QRgb px(const QImage& img, int x, int y) {
    return img.pixel(x, y) | 0xFF000000u;
}

std::string hex(QRgb c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFFu);
    return buf;
}

#define EXPECT_PIXEL(img, x, y, colour)                                                            \
    EXPECT_EQ(hex(px(img, x, y)), hex(colour)) << "at (" << (x) << ", " << (y) << ")"

bool contains(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

const QImage& Background() {
    static const QImage img = EqBackGroundDraw(G());
    return img;
}

const HandleBitmaps& Handles() {
    static const HandleBitmaps h = MakeHandleBitmaps();
    return h;
}

std::unique_ptr<ResponseArrays> fresh() {
    return std::make_unique<ResponseArrays>();
}

std::size_t at(int column) {
    return static_cast<std::size_t>(column - 41);
}

// A level that GainToY maps to `row` (the middle of the row, away from truncation edges).
double levelForRow(int row) {
    return 15 - 45.0 * (row + 0.5 - 16) / 212;
}

void setFlatRow(ResponseArrays& r, int channel, int row) {
    r.HpfCurves[static_cast<std::size_t>(channel)].fill(levelForRow(row));
}

QImage draw(const ResponseArrays& r, int channel, const Geometry& g = G(),
            const QImage& background = Background()) {
    QImage out;
    DrawHLpfEQCurve(out, background, Handles(), r, g, channel);
    return out;
}

bool isOpaque(const QImage& handle, int x, int y) {
    return qAlpha(handle.pixel(x, y)) != 0;
}

} // namespace

// ---- background --------------------------------------------------------------------------

TEST(GraphBackground, SizeAndFormat) {
    EXPECT_EQ(Background().size(), QSize(720, 250));
    EXPECT_FALSE(Background().hasAlphaChannel());
}

TEST(GraphBackground, FrameIsClosedRectangle41To714By17To226) {
    const QImage& b = Background();
    for (int x = 41; x <= 714; ++x) {
        SCOPED_TRACE(x);
        EXPECT_PIXEL(b, x, 17, kFrame);
        EXPECT_PIXEL(b, x, 226, kFrame);
        EXPECT_PIXEL(b, x, 16, kFill);
        EXPECT_PIXEL(b, x, 227, kFill);
    }
    for (int y = 17; y <= 226; ++y) {
        SCOPED_TRACE(y);
        EXPECT_PIXEL(b, 41, y, kFrame);
        EXPECT_PIXEL(b, 714, y, kFrame);
        EXPECT_PIXEL(b, 715, y, kFill);
    }
}

// Inside the frame every pixel is grid where a tabled row or column passes and fill
// elsewhere; this also proves that no line runs past its end into the frame (a vertical
// line would otherwise recolour row 17 or 226, a horizontal one column 41 or 714).
TEST(GraphBackground, PlotAreaHoldsExactlyTheTabledGrid) {
    const QImage& b = Background();
    int wrong = 0;
    for (int y = 18; y <= 225; ++y) {
        for (int x = 42; x <= 713; ++x) {
            const QRgb want = contains(kGridRows, y) || contains(kGridColumns, x) ? kGrid : kFill;
            if (px(b, x, y) != want && ++wrong <= 10)
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << hex(px(b, x, y))
                              << ", expected " << hex(want);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(GraphBackground, GridLinesStartAfterFrameAndStopOneShortOfTheirEnd) {
    const QImage& b = Background();
    for (int y : kGridRows) {
        SCOPED_TRACE("row " + std::to_string(y));
        EXPECT_PIXEL(b, 42, y, kGrid);  // first pixel: the start point is covered
        EXPECT_PIXEL(b, 713, y, kGrid); // last pixel before the end point
        EXPECT_PIXEL(b, 714, y, kFrame);
        EXPECT_PIXEL(b, 40, y, kFill);
    }
    for (int x : kGridColumns) {
        SCOPED_TRACE("column " + std::to_string(x));
        EXPECT_PIXEL(b, x, 18, kGrid);
        EXPECT_PIXEL(b, x, 225, kGrid);
        EXPECT_PIXEL(b, x, 226, kFrame);
        EXPECT_PIXEL(b, x, 17, kFrame);
        EXPECT_PIXEL(b, x, 227, kFill);
    }
}

// Outside the frame there is only the dark field and the white label text.
TEST(GraphBackground, OutsideTheFrameOnlyFillAndWhiteText) {
    const QImage& b = Background();
    int wrong = 0;
    for (int y = 0; y < 250; ++y) {
        for (int x = 0; x < 720; ++x) {
            const bool insideFrame = x >= 41 && x <= 714 && y >= 17 && y <= 226;
            if (insideFrame)
                continue;
            const QRgb c = px(b, x, y);
            if (c != kFill && c != kWhite && ++wrong <= 10)
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << hex(c);
        }
    }
    EXPECT_EQ(wrong, 0);
    // Above the top label and right of the frame nothing is written.
    for (int x = 0; x < 720; ++x)
        for (int y = 0; y < 10; ++y)
            ASSERT_EQ(px(b, x, y), kFill) << x << ", " << y;
    for (int x = 715; x < 720; ++x)
        for (int y = 0; y < 250; ++y)
            ASSERT_EQ(px(b, x, y), kFill) << x << ", " << y;
}

// Each label's text begins at its tabled top-left corner: white pixels start a glyph's side
// bearing (plus its leading blanks) right of the left edge and their capitals below the
// ascent's top rows, 8 rows high as an 11-pixel "Arial" draws them.
TEST(GraphBackground, LabelsStartAtTheirTabledCorners) {
    const QImage& b = Background();
    for (const Label& l : kLabels) {
        SCOPED_TRACE("\"" + l.text + "\"");
        const int blanks = static_cast<int>(l.text.find_first_not_of(' '));
        int minX = 10000, maxX = -1, minY = 10000, maxY = -1;
        for (int y = std::max(0, l.top - 6); y < std::min(250, l.top + 20); ++y) {
            for (int x = std::max(0, l.left - 6); x < l.left + 7 * static_cast<int>(l.text.size());
                 ++x) {
                if (px(b, x, y) != kWhite)
                    continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        ASSERT_GE(maxX, 0) << "no text";
        EXPECT_GE(minX, l.left + 3 * blanks);
        EXPECT_LE(minX, l.left + 2 + 4 * blanks);
        // 11-pixel Liberation Sans: ascent 10, so capitals and digits fill rows 2 to 9.
        EXPECT_EQ(minY, l.top + 2);
        EXPECT_EQ(maxY, l.top + 9);
        // Roughly 6 pixels per character: a wrong font size or family shows here.
        const int visible = static_cast<int>(l.text.size()) - blanks;
        EXPECT_GE(maxX - l.left + 1, 5 * visible + 3 * blanks);
        EXPECT_LE(maxX - l.left + 1, 7 * visible + 4 * blanks);
    }
}

// Labels sit where the 20 kHz line and the tabled grid columns would be cut: the frequency
// labels are below the frame and the level labels left of it, so no label covers a line.
TEST(GraphBackground, LabelsKeepClearOfFrameAndGrid) {
    const QImage& b = Background();
    for (int y = 17; y <= 226; ++y)
        EXPECT_PIXEL(b, 41, y, kFrame);
    for (int x : kGridColumns)
        EXPECT_PIXEL(b, x, 225, kGrid);
}

TEST(GraphBackground, OtherSizesFollowTheMargins) {
    const Geometry g = Geometry::Make(500, 200);
    const QImage b = EqBackGroundDraw(g);
    ASSERT_EQ(b.size(), QSize(500, 200));
    // Frame at 41..W-6 and 17..H-24; the 20 kHz line at W - R - 6 with R = trunc(454 * 0.05).
    EXPECT_PIXEL(b, 494, 100, kFrame);
    EXPECT_PIXEL(b, 200, 176, kFrame);
    EXPECT_PIXEL(b, 500 - 22 - 6, 100, kGrid);
    // 20 Hz grid column at 41 + L with L = trunc(454 * 0.09).
    EXPECT_PIXEL(b, 41 + 40, 100, kGrid);
}

// ---- handles ---------------------------------------------------------------------------

TEST(GraphHandles, BandColours) {
    const std::vector<QRgb> want = {qRgb(161, 8, 8),  qRgb(161, 84, 8),    qRgb(161, 161, 8),
                                    qRgb(8, 161, 8),  qRgb(8, 161, 161),   qRgb(70, 96, 131),
                                    qRgb(91, 8, 161), qRgb(161, 161, 161), qRgb(161, 8, 8),
                                    qRgb(161, 84, 8)};
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(hex(BandHandleColour(b).rgb()), hex(want[static_cast<std::size_t>(b)])) << b;
    EXPECT_FALSE(BandHandleColour(-1).isValid());
    EXPECT_FALSE(BandHandleColour(10).isValid());
}

// Each picture is a two-colour ring: the band's colour where drawn, fully transparent where
// the background colour was; the ring runs through the four points 8 pixels from the centre
// and leaves the square's edge row and column free.
TEST(GraphHandles, RingInBandColourOnTransparent) {
    const HandleBitmaps& h = Handles();
    for (int b = 0; b < 10; ++b) {
        SCOPED_TRACE("band " + std::to_string(b + 1));
        const QImage& img = h[static_cast<std::size_t>(b)];
        ASSERT_EQ(img.size(), QSize(kHandleSize, kHandleSize));
        ASSERT_TRUE(img.hasAlphaChannel());
        const QRgb colour = BandHandleColour(b).rgb();
        for (int y = 0; y < kHandleSize; ++y) {
            for (int x = 0; x < kHandleSize; ++x) {
                const QRgb p = img.pixel(x, y);
                if (qAlpha(p) == 0)
                    continue;
                ASSERT_EQ(qAlpha(p), 255) << x << ", " << y;
                ASSERT_EQ(hex(p), hex(colour)) << x << ", " << y;
                const bool edge = x == 0 || y == 0 || x == kHandleSize - 1 || y == kHandleSize - 1;
                EXPECT_FALSE(edge) << "ring touches the edge at " << x << ", " << y;
            }
        }
        for (auto [x, y] : {std::pair{10, 2}, {10, 18}, {2, 10}, {18, 10}})
            EXPECT_TRUE(isOpaque(img, x, y)) << x << ", " << y;
        for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {0, 19}, {19, 19}, {10, 5}})
            EXPECT_FALSE(isOpaque(img, x, y)) << x << ", " << y;
    }
}

// The numbers make the pictures differ inside the ring, and their ink sits around the centre.
TEST(GraphHandles, EveryPictureCarriesItsOwnNumber) {
    std::set<std::vector<bool>> masks;
    for (int b = 0; b < 10; ++b) {
        SCOPED_TRACE("band " + std::to_string(b + 1));
        const QImage& img = Handles()[static_cast<std::size_t>(b)];
        std::vector<bool> inner;
        int count = 0, sumX = 0, sumY = 0;
        for (int y = 0; y < kHandleSize; ++y) {
            for (int x = 0; x < kHandleSize; ++x) {
                if (std::hypot(x - 10, y - 10) >= 7)
                    continue;
                const bool on = isOpaque(img, x, y);
                inner.push_back(on);
                if (on) {
                    ++count;
                    sumX += x;
                    sumY += y;
                }
            }
        }
        ASSERT_GE(count, 6);
        EXPECT_NEAR(static_cast<double>(sumX) / count, 10, 2.5);
        EXPECT_NEAR(static_cast<double>(sumY) / count, 10, 2.5);
        masks.insert(inner);
    }
    EXPECT_EQ(masks.size(), 10u);
}

// ---- curve -----------------------------------------------------------------------------

TEST(GraphCurve, ChannelColours) {
    const std::vector<std::pair<int, QRgb>> cases = {{0, qRgb(46, 121, 255)},
                                                     {1, qRgb(0, 255, 255)},
                                                     {2, qRgb(255, 0, 255)},
                                                     {3, qRgb(255, 255, 0)}};
    for (auto [channel, colour] : cases)
        EXPECT_EQ(hex(ChannelCurveColour(channel).rgb()), hex(colour)) << channel;
    for (int channel : {-1, 4, 5})
        EXPECT_FALSE(ChannelCurveColour(channel).isValid()) << channel;
}

// Factory defaults on Main: a flat line on row 86 from column 42 to 712 (the last LineTo
// leaves out column 713), the handles centred on row 86 at the listed columns.
TEST(GraphCurve, FactoryPicture) {
    model::GroupImage img;
    model::Init_value(img);
    auto r = fresh();
    ComputeChannel(*r, G(), img, model::Main);
    for (std::size_t b = 0; b < 10; ++b) {
        ASSERT_EQ(r->HandlePoints[0][b].x, kFactoryHandleColumns[b]);
        ASSERT_EQ(r->HandlePoints[0][b].y, 86);
    }
    const QImage pic = draw(*r, model::Main);
    ASSERT_EQ(pic.size(), QSize(720, 250));

    for (int x = 42; x <= 712; ++x)
        EXPECT_PIXEL(pic, x, 86, kMain);
    EXPECT_PIXEL(pic, 713, 86, kFill);
    EXPECT_PIXEL(pic, 41, 86, kFrame);
    // One pixel wide: away from the handles rows 85 and 87 show the background.
    for (int x = 330; x <= 713; ++x) {
        EXPECT_PIXEL(pic, x, 85, px(Background(), x, 85));
        EXPECT_PIXEL(pic, x, 87, px(Background(), x, 87));
    }

    const QImage& bg = Background();
    for (std::size_t b = 0; b < 10; ++b) {
        const int x = kFactoryHandleColumns[b];
        SCOPED_TRACE("band " + std::to_string(b + 1) + " at column " + std::to_string(x));
        const QRgb colour = BandHandleColour(static_cast<int>(b)).rgb();
        EXPECT_PIXEL(pic, x, 86 - 8, colour);
        EXPECT_PIXEL(pic, x, 86 + 8, colour);
        // The ring meets row 86 under the curve, which is drawn last.
        EXPECT_PIXEL(pic, x - 8, 86, kMain);
        // The square's corners are transparent: the background shows through.
        for (auto [dx, dy] : {std::pair{-10, -10}, {9, -10}, {-10, 9}, {9, 9}})
            EXPECT_PIXEL(pic, x + dx, 86 + dy, px(bg, x + dx, 86 + dy));
    }
    // The 20 Hz grid line passes through the transparent part of band 1's handle (column
    // 101, two right of its centre) and stays visible there.
    EXPECT_PIXEL(pic, 101, 77, kGrid);
}

// Each channel is drawn in its colour from its own arrays and handles; the other channels'
// data does not appear. The levels are split over the filters to show they are summed.
TEST(GraphCurve, ChannelsUseTheirOwnDataAndColour) {
    struct Case {
        int channel;
        double level;
        int row;
    };
    const std::vector<Case> cases = {{0, 0, 86}, {1, 12, 30}, {2, -24, 199}, {3, 15, 16}};
    auto r = fresh();
    for (const Case& c : cases) {
        const auto ch = static_cast<std::size_t>(c.channel);
        r->HpfCurves[ch].fill(c.level / 2);
        r->LpfCurves[ch].fill(c.level / 4);
        r->BandCurves[ch][9].fill(c.level / 4);
        for (std::size_t b = 0; b < 10; ++b)
            r->HandlePoints[ch][b] = {150 + 50 * static_cast<int>(b), 50 + 40 * c.channel};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel));
        const QImage pic = draw(*r, c.channel);
        const QRgb colour = ChannelCurveColour(c.channel).rgb();
        EXPECT_PIXEL(pic, 42, c.row, colour);
        EXPECT_PIXEL(pic, 120, c.row, colour);
        EXPECT_PIXEL(pic, 712, c.row, colour);
        for (const Case& other : cases) {
            if (other.channel == c.channel)
                continue;
            EXPECT_NE(px(pic, 120, other.row), ChannelCurveColour(other.channel).rgb());
            EXPECT_NE(px(pic, 120, other.row), colour);
            // Handles of the other channels are absent: their ring tops show the background.
            EXPECT_PIXEL(pic, 150, 50 + 40 * other.channel - 8,
                         px(Background(), 150, 50 + 40 * other.channel - 8));
        }
        EXPECT_PIXEL(pic, 150, 50 + 40 * c.channel - 8, BandHandleColour(0).rgb());
    }
}

// A step of n rows between neighbouring columns is a steep LineTo: its first half stays in
// the left column, its second half in the right one, and the end pixel is the start of the
// next step; a step of one row is a plain diagonal.
TEST(GraphCurve, StepsBetweenColumns) {
    struct Case {
        int step;                   // row change from column 300 to 301
        std::vector<int> leftRows;  // rows drawn in column 300, relative to 100
        std::vector<int> rightRows; // rows drawn in column 301
    };
    const std::vector<Case> cases = {
        {0, {0}, {0}},
        {1, {0}, {1}},
        {-1, {0}, {-1}},
        {2, {0}, {1, 2}},
        {7, {0, 1, 2, 3}, {4, 5, 6, 7}},
        {-7, {0, -1, -2, -3}, {-4, -5, -6, -7}},
        {10, {0, 1, 2, 3, 4}, {5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        auto r = fresh();
        for (int x = 42; x <= 713; ++x)
            r->HpfCurves[0][at(x)] = levelForRow(x <= 300 ? 100 : 100 + c.step);
        const QImage pic = draw(*r, 0);
        for (int dy = -12; dy <= 12; ++dy) {
            const bool left = contains(c.leftRows, dy);
            const bool right = contains(c.rightRows, dy);
            EXPECT_EQ(px(pic, 300, 100 + dy) == kMain, left) << "column 300 row " << 100 + dy;
            EXPECT_EQ(px(pic, 301, 100 + dy) == kMain, right) << "column 301 row " << 100 + dy;
        }
    }
}

// The very last LineTo ends on column 713 and leaves its end pixel out.
TEST(GraphCurve, LastPixelIsLeftOut) {
    auto r = fresh();
    for (int x = 42; x <= 713; ++x)
        r->HpfCurves[0][at(x)] = levelForRow(x <= 712 ? 100 : 104);
    const QImage pic = draw(*r, 0);
    EXPECT_PIXEL(pic, 712, 100, kMain);
    EXPECT_PIXEL(pic, 712, 101, kMain);
    EXPECT_PIXEL(pic, 713, 102, kMain);
    EXPECT_PIXEL(pic, 713, 103, kMain);
    EXPECT_PIXEL(pic, 713, 104, kFill);
    EXPECT_PIXEL(pic, 714, 104, kFrame);
}

// Levels far outside the picture (a steep crossover, or a broken value) are cut off at the
// image's edge; the visible part of the jump stays where it belongs.
TEST(GraphCurve, OffPictureLevelsAreClipped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double far : {1e9, -1e9, 500.0, -500.0, inf, -inf, nan}) {
        SCOPED_TRACE(far);
        auto r = fresh();
        for (int x = 200; x <= 300; ++x)
            r->HpfCurves[0][at(x)] = far;
        const QImage pic = draw(*r, 0);
        const bool up = far > 0;
        // Column 199 climbs (or drops) from row 86 to the edge; column 250 has no curve.
        for (int y = 0; y < 250; ++y) {
            const bool onJump = up ? y <= 86 : y >= 86;
            EXPECT_EQ(px(pic, 199, y) == kMain, onJump) << "row " << y;
            EXPECT_NE(px(pic, 250, y), kMain) << "row " << y;
        }
        EXPECT_PIXEL(pic, 302, 86, kMain);
    }
}

// Later bands cover earlier ones; handles partly outside the picture are clipped.
TEST(GraphCurve, HandlesOverlapInBandOrderAndClip) {
    auto r = fresh();
    setFlatRow(*r, 0, 240); // keep the curve away from the handles
    auto& pts = r->HandlePoints[0];
    pts[0] = {400, 120};
    pts[1] = {400, 120};
    pts[2] = {403, 122};
    pts[3] = {-5, 3};
    pts[4] = {716, 247};
    pts[5] = {-100, -100};
    for (std::size_t b = 6; b < 10; ++b)
        pts[b] = {500, 60 + 20 * static_cast<int>(b)};
    const QImage pic = draw(*r, 0);
    const QImage& bg = Background();
    int checked = 0;
    for (int y = 0; y < 250; ++y) {
        for (int x = 0; x < 720; ++x) {
            QRgb want = px(bg, x, y);
            for (std::size_t b = 0; b < 10; ++b) {
                const int hx = x - (pts[b].x - 10);
                const int hy = y - (pts[b].y - 10);
                if (hx >= 0 && hy >= 0 && hx < kHandleSize && hy < kHandleSize &&
                    isOpaque(Handles()[b], hx, hy))
                    want = BandHandleColour(static_cast<int>(b)).rgb();
            }
            if (y == 240 && x >= 42 && x <= 712)
                want = kMain;
            if (px(pic, x, y) != want) {
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << hex(px(pic, x, y))
                              << ", expected " << hex(want);
                return;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 720 * 250);
}

// The window keeps one picture and redraws into it; a target that shares the background's
// buffer must not paint over the background.
TEST(GraphCurve, TargetIsReusedOrReplacedAndBackgroundStaysClean) {
    auto r = fresh();
    setFlatRow(*r, 0, 100);
    const QImage expected = draw(*r, 0);

    struct Case {
        const char* name;
        QImage target;
    };
    QImage dirty(720, 250, QImage::Format_RGB32);
    dirty.fill(Qt::red);
    QImage small(10, 10, QImage::Format_RGB32);
    QImage otherFormat(720, 250, QImage::Format_ARGB32);
    otherFormat.fill(Qt::green);
    QImage background = EqBackGroundDraw(G());
    const QImage backgroundBefore = background.copy();
    std::vector<Case> cases = {{"dirty", dirty},
                               {"small", small},
                               {"other format", otherFormat},
                               {"shares background", background}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawHLpfEQCurve(c.target, background, Handles(), *r, G(), 0);
        EXPECT_EQ(c.target.format(), QImage::Format_RGB32);
        EXPECT_TRUE(c.target == expected);
        EXPECT_TRUE(background == backgroundBefore);
    }
}

// The window keeps its background as indexes into its four colours: drawn over that, every
// target holds the same picture as over the 32-bit background it was made from.
TEST(GraphCurve, AnIndexedBackgroundGivesThePictureOfItsOriginal) {
    auto r = fresh();
    setFlatRow(*r, 0, 100);
    const QImage expected = draw(*r, 0);
    const QImage indexed = Background().convertToFormat(QImage::Format_Indexed8,
                                                        Qt::ThresholdDither | Qt::AvoidDither);
    ASSERT_EQ(indexed.format(), QImage::Format_Indexed8);
    QImage dirty(720, 250, QImage::Format_RGB32);
    dirty.fill(Qt::red);
    for (QImage target : {QImage(), dirty, expected}) {
        DrawHLpfEQCurve(target, indexed, Handles(), *r, G(), 0);
        EXPECT_EQ(target.format(), QImage::Format_RGB32);
        EXPECT_TRUE(target == expected);
    }
    // A channel without a curve shows the bare background, every pixel of it.
    QImage bare;
    DrawHLpfEQCurve(bare, indexed, Handles(), *r, G(), 4);
    EXPECT_TRUE(bare == Background());
}

TEST(GraphCurve, ChannelsWithoutColourShowTheBareBackground) {
    // Every channel's curve is there to be drawn by mistake.
    auto r = fresh();
    for (int channel = 0; channel < graph::kChannelSlots; ++channel)
        setFlatRow(*r, channel, 100);
    for (int channel : {-1, 4, 17}) {
        SCOPED_TRACE(channel);
        const QImage pic = draw(*r, channel);
        EXPECT_TRUE(pic.convertToFormat(QImage::Format_RGB32) ==
                    Background().convertToFormat(QImage::Format_RGB32));
    }
}

// The arrays hold 1063 columns; a wider picture draws the curve only as far as they reach.
TEST(GraphCurve, WideGeometryStopsAtTheLastArrayEntry) {
    const Geometry wide = Geometry::Make(1200, 250);
    const QImage bg = EqBackGroundDraw(wide);
    auto r = fresh();
    setFlatRow(*r, 0, 86);
    const QImage pic = draw(*r, 0, wide, bg);
    ASSERT_EQ(pic.size(), QSize(1200, 250));
    EXPECT_PIXEL(pic, 42, 86, kMain);
    EXPECT_PIXEL(pic, 1102, 86, kMain);
    for (int x = 1103; x < 1200; ++x)
        EXPECT_NE(px(pic, x, 86), kMain) << x;
}

// ---- summed curve ------------------------------------------------------------------------

namespace {

// Two outputs a little apart in time: a comb of notches and peaks over the whole width.
model::GroupImage combSetting() {
    model::GroupImage img;
    model::Init_value(img);
    for (int c : {model::High, model::Mid}) {
        const int s = model::StripBlock(c);
        img.setValue(s, model::strip::Gain, 300);
        img.setValue(s, model::strip::Delay, c == model::High ? 0 : 20);
    }
    img.setByte(model::StripBlock(model::Low), model::strip::Mute, 1);
    return img;
}

} // namespace

// Drawn over a finished picture, the sum turns white exactly the pixels the channel's curve
// would cover for the same levels; every other pixel keeps what the picture had.
TEST(GraphSummedCurve, WhiteExactlyWhereTheChannelCurveWouldRun) {
    Curve sum{};
    ASSERT_TRUE(SummedResponse(G(), combSetting(), sum));

    // The same levels as a channel curve, handles out of the picture, on the bare background.
    auto asChannel = fresh();
    asChannel->HpfCurves[0] = sum;
    for (auto& p : asChannel->HandlePoints[0])
        p = {-100, -100};
    const QImage path = draw(*asChannel, 0);

    model::GroupImage factory;
    model::Init_value(factory);
    auto r = fresh();
    ComputeChannel(*r, G(), factory, model::Main);
    const QImage before = draw(*r, model::Main);
    QImage after = before;
    DrawSummedCurve(after, sum, G());

    int white = 0;
    int wrong = 0;
    for (int y = 0; y < 250; ++y) {
        for (int x = 0; x < 720; ++x) {
            const bool onPath = px(path, x, y) == kMain;
            const QRgb want = onPath ? kWhite : px(before, x, y);
            white += onPath;
            if (px(after, x, y) != want && ++wrong <= 10)
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << hex(px(after, x, y))
                              << ", expected " << hex(want);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(white, 712 - 42 + 1) << "at least a pixel in every column";
    // The rows are the level mapping of the graph.
    for (int x : {42, 200, 430, 600, 712})
        EXPECT_PIXEL(after, x, GainToY(G(), sum[at(x)]), kWhite);
}

TEST(GraphSummedCurve, OnlyThirtyTwoBitPicturesAreDrawnOn) {
    Curve sum{};
    sum.fill(levelForRow(100));
    QImage none;
    DrawSummedCurve(none, sum, G());
    EXPECT_TRUE(none.isNull());
    QImage rgb888(720, 250, QImage::Format_RGB888);
    rgb888.fill(Qt::black);
    const QImage copy = rgb888.copy();
    DrawSummedCurve(rgb888, sum, G());
    EXPECT_TRUE(rgb888 == copy);
}

// ---- overlay curves (a measurement and its prediction) ----------------------------------

// Runs of levels with gaps between them, drawn over the factory picture: each column with a
// level has its pixel on the channel curve's row for it, NaN columns nothing, and nothing
// leaves the inside of the frame, however far off the graph a level is.
TEST(GraphOverlayCurve, RunsGapsLonePointsAndTheFrame) {
    constexpr QRgb kOrange = qRgb(255, 140, 0);
    EXPECT_EQ(hex(kMeasuredCurve), hex(kOrange));
    EXPECT_EQ(hex(kPredictedCurve), hex(qRgb(160, 230, 60)));

    model::GroupImage img;
    model::Init_value(img);
    auto r = fresh();
    ComputeChannel(*r, G(), img, model::Main);
    const QImage before = draw(*r, model::Main);

    Curve levels{};
    levels.fill(std::numeric_limits<double>::quiet_NaN());
    for (int x = 200; x <= 260; ++x)
        levels[at(x)] = levelForRow(120);
    levels[at(300)] = levelForRow(60); // alone between gaps
    for (int x = 400; x <= 420; ++x)
        levels[at(x)] = 100; // far above the top
    levels[at(500)] = levelForRow(150);
    levels[at(501)] = -1e4; // a step down through the frame's bottom
    QImage after = before;
    DrawOverlayCurve(after, levels, G(), kOrange);

    for (int x = 200; x <= 260; ++x)
        EXPECT_PIXEL(after, x, 120, kOrange);
    EXPECT_PIXEL(after, 199, 120, px(before, 199, 120));
    EXPECT_PIXEL(after, 261, 120, px(before, 261, 120));
    EXPECT_PIXEL(after, 300, 60, kOrange);
    // The step's first half runs down column 500 and stops inside the frame; its second
    // half, in column 501, is all below the graph.
    for (int y = 150; y <= 225; ++y)
        EXPECT_PIXEL(after, 500, y, kOrange);
    EXPECT_PIXEL(after, 500, 226, kFrame);

    int changed = 0;
    for (int y = 0; y < 250; ++y) {
        for (int x = 0; x < 720; ++x) {
            if (px(after, x, y) == px(before, x, y))
                continue;
            ++changed;
            EXPECT_EQ(hex(px(after, x, y)), hex(kOrange)) << "(" << x << ", " << y << ")";
            EXPECT_TRUE(x >= 42 && x <= 713 && y >= 18 && y <= 225) << "(" << x << ", " << y << ")";
            EXPECT_FALSE((x >= 400 && x <= 420) || x == 501) << "a level off the graph shows";
        }
    }
    EXPECT_EQ(changed, 61 + 1 + 76);

    // Nothing measured, or a picture of another format: nothing is drawn.
    Curve none{};
    none.fill(std::numeric_limits<double>::quiet_NaN());
    QImage untouched = before;
    DrawOverlayCurve(untouched, none, G(), kOrange);
    EXPECT_TRUE(untouched == before);
    QImage rgb888 = before.convertToFormat(QImage::Format_RGB888);
    const QImage copy = rgb888.copy();
    DrawOverlayCurve(rgb888, levels, G(), kOrange);
    EXPECT_TRUE(rgb888 == copy);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
