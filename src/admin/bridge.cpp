// Bridge configuration: which outputs are tied together, kept in block 0 of the group.
#include "app/main_window.h"

#include "model/param_map.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

enum Picture { Straight = 0, FromAbove = 1, FromBelow = 2 };

// What one bridge mode does to the high and mid rows: whether their buttons show and which picture
// each gets.
struct BridgeLook {
    bool highShown;
    bool midShown;
    Picture high;
    Picture mid;
};

// Indexed by the bridge code, so the order must match the menu items in ApplyBridgeMode. Code 1,
// for example, keeps the high buttons, hides the mid ones and draws the mid picture from below.
constexpr std::array<BridgeLook, 4> kLooks = {{
    {true, true, Straight, Straight},     // No BTL
    {true, false, Straight, FromBelow},   // Low-mid BTL
    {true, false, Straight, FromAbove},   // high-mid BTL
    {false, false, FromBelow, FromBelow}, // Low-mid BTL high=low
}};

// The picture goes over the row's image at its top left corner; the rest stays.
void DrawOver(QLabel* target, const QImage& picture) {
    QPixmap pm = target->pixmap();
    // A missing or differently sized pixmap gives way to a transparent one of the label's size,
    // with any old image kept.
    if (pm.isNull() || pm.size() != target->size()) {
        QPixmap fresh(target->size());
        fresh.fill(Qt::transparent);
        if (!pm.isNull()) {
            QPainter p(&fresh);
            p.drawPixmap(0, 0, pm);
        }
        pm = fresh;
    }
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter p(&pm);
        p.drawImage(0, 0, picture);
    }
    target->setPixmap(pm);
}

} // namespace

// The mode must be 0 to 3, as the four menu handlers pass it, since it indexes kLooks directly.
void TForm1::ApplyBridgeMode(int mode) {
    const BridgeLook& look = kLooks[static_cast<std::size_t>(mode)];
    HidePopups();
    model::WriteCode(GroupImage, {&model::Param(model::Place::Strip, "bridge"), model::Main}, mode);

    const std::array<QAction*, 4> items = {NoBTL1, Lowmidbridge1, highmidbridge1,
                                           LowmidBTLhighlow1};
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i]->setChecked(static_cast<int>(i) == mode);

    // Row 0 is high and row 1 is mid; their pictures sit one further on, at 1 and 2.
    for (int d = 0; d < 2; ++d) {
        const bool shown = d == 0 ? look.highShown : look.midShown;
        const auto at = static_cast<std::size_t>(d);
        for (QPushButton* b : {btn_op_mute[at], btn_op_gain[at], btn_op_eq[at], btn_op_lim[at],
                               btn_op_delay[at], btn_op_pol[at]})
            b->setVisible(shown);
    }
    DrawOver(rowPictures[1], BridgePictures[static_cast<std::size_t>(look.high)]);
    DrawOver(rowPictures[2], BridgePictures[static_cast<std::size_t>(look.mid)]);

    QueueEdit(model::StripBlock(model::Main));
}

void TForm1::NoBTL1Click(QObject*) {
    ApplyBridgeMode(0);
}

void TForm1::Lowmidbridge1Click(QObject*) {
    ApplyBridgeMode(1);
}

void TForm1::highmidbridge1Click(QObject*) {
    ApplyBridgeMode(2);
}

void TForm1::LowmidBTLhighlow1Click(QObject*) {
    ApplyBridgeMode(3);
}
