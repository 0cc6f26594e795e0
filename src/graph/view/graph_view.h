#pragma once

#include "graph/geometry.h"
#include "graph/response.h"

#include <QColor>
#include <QImage>

#include <array>

class QPainter;

// Painting of the response graph onto QImage. The window owns the pictures and decides
// which channel is shown; these functions only draw.
namespace graph {

inline constexpr int kHandleSize = 20;
using HandleBitmaps = std::array<QImage, 10>;

// Colours of the static picture; the handles use kGraphFill as their transparent colour.
inline constexpr QRgb kGraphFill = 0xFF141414;  // RGB(20, 20, 20)
inline constexpr QRgb kGraphFrame = 0xFF808080; // RGB(128, 128, 128)
inline constexpr QRgb kGraphGrid = 0xFF404040;  // RGB(64, 64, 64)
inline constexpr QRgb kGraphText = 0xFFFFFFFF;
// The summed response of the outputs.
inline constexpr QRgb kSummedCurve = 0xFFFFFFFF;
// A measurement loaded for the channel shown, and what the channel's settings now make of it.
inline constexpr QRgb kMeasuredCurve = 0xFFFF8C00;  // RGB(255, 140, 0)
inline constexpr QRgb kPredictedCurve = 0xFFA0E63C; // RGB(160, 230, 60)

// The static background: dark field, frame, level and frequency grid, axis labels.
// Drawn once at start-up and only copied afterwards. Format_RGB32, g.W x g.H.
QImage EqBackGroundDraw(const Geometry& g);

// The ten ring handles, 20 x 20, numbered 1-10, on the transparent colour RGB(20, 20, 20)
// (already made transparent in the returned images: Format_ARGB32_Premultiplied, alpha 0
// where the picture had the background colour, 255 elsewhere).
HandleBitmaps MakeHandleBitmaps();

// Colour of band 0-9's handle; an invalid QColor for any other band.
QColor BandHandleColour(int band);

// Curve colour of channel 0 Main, 1 High, 2 Mid, 3 Low; an invalid QColor for any other value.
QColor ChannelCurveColour(int channel);

// Copies the background, draws the ten handles of the channel, then the channel's summed
// curve in its colour over them. `target` becomes a Format_RGB32 picture of the background's
// size (its buffer is reused when it already is one), ready for QPixmap::fromImage.
// A channel outside 0-3 gets the bare background: there is no colour to draw it in.
void DrawHLpfEQCurve(QImage& target, const QImage& background, const HandleBitmaps& handles,
                     const ResponseArrays& r, const Geometry& g, int channel);

// Draws a curve of levels (the summed response of the outputs, graph/summed_response.h) in
// kSummedCurve, one pixel wide, over a picture DrawHLpfEQCurve made: the same rows for the
// same levels and the same steps between columns as the channel's curve. Only 32-bit
// pictures are drawn on; any other is left as it is.
void DrawSummedCurve(QImage& target, const Curve& sum, const Geometry& g);

// Draws a curve of levels that may have gaps (a measurement: NaN where nothing was measured)
// one pixel wide over a picture DrawHLpfEQCurve made, with the rows and the steps of the
// channel's curve, but only inside the frame: a level off the graph leaves its columns empty
// instead of running along the frame or over the labels. A NaN breaks the line; every
// column with a level has its pixel, so a run's last column and a lone point show too.
// Only 32-bit pictures are drawn on; any other is left as it is.
void DrawOverlayCurve(QImage& target, const Curve& levels, const Geometry& g, QRgb colour);

// Draws the ten handles of the channel centred on its HandlePoints; later bands cover
// earlier ones. Channels outside 0-3 draw nothing.
void DrawEQPoint(QPainter& p, const HandleBitmaps& handles, const ResponseArrays& r, int channel);

} // namespace graph
