#pragma once

#include <QImage>

// The small pictures of the window, drawn at start-up.
namespace pictures {

QImage Connected();    // 25 x 25: green lamp
QImage Disconnected(); // 25 x 25: red lamp

// Bridge arrows, 30 x 27, grey on a light background.
QImage StraightArrow();
QImage ArrowFromAbove();
QImage ArrowFromBelow();

QImage MainInput();       // 30 x 27: the Main input's jack
QImage RowBar(int width); // 6 pixels high, the bars of the channel strip rows

} // namespace pictures
