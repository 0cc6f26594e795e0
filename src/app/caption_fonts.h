#pragma once

#include <QFont>
#include <QString>

// The Chinese captions draw on a CJK face, by name (the search box) or as fontconfig's
// fallback for what the designed font lacks (the colon of "Load：", Cancel, the USB label).
// The program carries copies of the regional Noto Sans CJK faces cut down to the captions'
// glyphs (cmake/caption_faces.cmake); a caption's font takes the copy of the face it would
// draw on, so that the system's collection, 19 MB mapped and parsed per face, stays closed
// while the captions look exactly as they would with it.
namespace captions {

// Whether this build carries the copies.
bool Carried();

// `designed`, with the copy of the face that `text` would take its CJK glyphs from ahead of
// the fallbacks (or, for a font that asks for that face by name, ahead of the face itself).
// Unchanged when the text needs no carried face: no CJK glyph, another font, a bold face.
// Resolves the designed font's family, so it is to be called once the font is final.
QFont CaptionFont(const QFont& designed, const QString& text);

} // namespace captions
