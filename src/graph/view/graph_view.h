#pragma once

#include "graph/geometry.h"
#include "graph/response.h"

#include <QColor>
#include <QImage>

#include <array>

// Painting of the response graph onto QImage. The window owns the pictures and decides
// which channel is shown; these functions only draw.
namespace graph {

inline constexpr int kHandleSize = 20;
using HandleBitmaps = std::array<QImage, 10>;

// The static background: dark field, frame, level and frequency grid, axis labels.
// Drawn once at start-up and only copied afterwards.
QImage EqBackGroundDraw(const Geometry& g);

// The ten ring handles, 20 x 20, numbered 1-10, on the transparent colour RGB(20, 20, 20)
// (already made transparent in the returned images).
HandleBitmaps MakeHandleBitmaps();

QColor ChannelCurveColour(int channel);

// Copies the background, draws the ten handles of the channel, then the channel's summed
// curve in its colour over them.
void DrawHLpfEQCurve(QImage& target, const QImage& background, const HandleBitmaps& handles,
                     const ResponseArrays& r, const Geometry& g, int channel);
void DrawEQPoint(QPainter& p, const HandleBitmaps& handles, const ResponseArrays& r, int channel);

} // namespace graph
