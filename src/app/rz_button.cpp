#include "app/rz_button.h"

#include <QHash>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// One palette per face colour for every button of the window. The style caches its button
// pixmaps by palette, and a palette is new each time a button is recoloured: painted from
// its own, each mute or channel switch would leave a new set of pixmaps in the cache.
const QPalette& FacePalette(const QPalette& base, const QColor& face) {
    static QHash<QRgb, QPalette> palettes;
    auto it = palettes.find(face.rgba());
    if (it == palettes.end()) {
        QPalette p = base;
        p.setColor(QPalette::Button, face);
        it = palettes.insert(face.rgba(), p);
    }
    return *it;
}

} // namespace

void RzButton::setHotTrackColour(const QColor& c) {
    hot_ = c;
    // Hover events repaint the button as the pointer enters and leaves.
    setAttribute(Qt::WA_Hover, c.isValid());
    update();
}

void RzButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // The face colour itself stays untouched, so a handler that recolours the button while
    // it is hovered is shown as soon as the pointer leaves.
    const bool hot = hot_.isValid() && underMouse() && isEnabled();
    opt.palette = FacePalette(opt.palette, hot ? hot_ : palette().color(QPalette::Button));
    p.drawControl(QStyle::CE_PushButton, opt);
}
