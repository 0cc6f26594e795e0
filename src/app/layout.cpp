// The controls of the main window, created in code with the designed names and places.
#include "app/caption_fonts.h"
#include "app/main_window.h"
#include "app/rz_button.h"
#include "app/units_controller.h"
#include "model/filter_types.h"
#include "model/preset_names.h"
#include "model/sensor_scale.h"
#include "model/strip_codes.h"
#include "model/strip_scale.h"
#include "model/system_data.h"
#include "model/value_text.h"
#include "presets/name_text.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <utility>

namespace {

// Sizes are in pixels, not points, because the controls have fixed pixel rectangles: a point size
// would grow with the screen's resolution setting and no longer fit them.
QFont PixelFont(const QString& family, int px, bool bold = false) {
    QFont f(family);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Creates a control as a child of its parent, which then owns and deletes it. The rectangle is
// relative to that parent, so moving a group moves its contents along. The object name is also
// what the style sheets below select by, as in QFrame#rzgrpbx6.
template <class W> W* Make(QWidget* parent, const QString& name, QRect r) {
    auto* w = new W(parent);
    w->setObjectName(name);
    w->setGeometry(r);
    return w;
}

// The label is sized once, for the text and font it has here. Nothing resizes it later, so a
// caller that changes its font calls adjustSize() again, and one whose text will grow gives it a
// fixed width.
QLabel* Label(QWidget* parent, const QString& name, const QString& text, QPoint at) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->move(at);
    l->adjustSize();
    return l;
}

// A label whose caption draws on a CJK face. Its font is made before the text is first laid
// out, so that the caption never opens the system's collection; `alsoShown` holds the texts
// the label is given later.
QLabel* CaptionLabel(QWidget* parent, const QString& name, const QString& text, QPoint at,
                     const QFont& font, const QString& alsoShown = {}) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFont(captions::CaptionFont(font, text + alsoShown));
    l->setText(text);
    l->move(at);
    l->adjustSize();
    return l;
}

// A picture control; its pixmap is set once the pictures exist.
QLabel* Picture(QWidget* parent, const QString& name, QRect r) {
    // QLabel centres its content vertically by default. Anchored at the top left, a pixmap of
    // another size than the rectangle still has its first pixel at the label's origin.
    auto* l = Make<QLabel>(parent, name, r);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QComboBox* List(QWidget* parent, const QString& name, QRect r, const QStringList& items,
                int selected = 0) {
    auto* c = Make<QComboBox>(parent, name, r);
    c->setEditable(false);
    c->addItems(items);
    // A list without items, such as cbb_comport at start-up, gets index -1, meaning no selection;
    // code reading the index has to allow for it.
    c->setCurrentIndex(items.isEmpty() ? -1 : selected);
    // A combo box normally takes the focus from the mouse wheel too. StrongFocus leaves Tab and
    // click, so that turning the wheel over a list does not move the focus there.
    c->setFocusPolicy(Qt::StrongFocus);
    return c;
}

QLineEdit* Edit(QWidget* parent, const QString& name, QRect r, const QString& text = {}) {
    auto* e = Make<QLineEdit>(parent, name, r);
    e->setText(text);
    return e;
}

// The window's button class (its fonts are made Arial at start-up).
RzButton* Button(QWidget* parent, const QString& name, const QString& text, QRect r) {
    auto* b = Make<RzButton>(parent, name, r);
    b->setText(text);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// The light grey buttons of the channel strip, broadcast and search result.
RzButton* GreyButton(QWidget* parent, const QString& name, const QString& text, QRect r) {
    RzButton* b = Button(parent, name, text, r);
    SetButtonColour(b, QColor::fromRgb(kBtnNormal));
    b->setHotTrackColour(QColor::fromRgb(kBtnHot));
    return b;
}

// Standard buttons, which keep the window's font.
QPushButton* PlainButton(QWidget* parent, const QString& name, const QString& text, QRect r) {
    auto* b = Make<QPushButton>(parent, name, r);
    b->setText(text);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QToolButton* SpeedButton(QWidget* parent, const QString& name, QRect r) {
    auto* b = Make<QToolButton>(parent, name, r);
    b->setAutoRaise(true);
    return b;
}

// The common base of the framed boxes. Line width 1 with no middle line gives the thinnest frame
// the shape and shadow allow; Grooved() is the variant with a sunken box.
QFrame* PanelGroup(QWidget* parent, const QString& name, QRect r, QFrame::Shape shape,
                   QFrame::Shadow shadow) {
    auto* f = Make<QFrame>(parent, name, r);
    f->setFrameShape(shape);
    f->setFrameShadow(shadow);
    f->setLineWidth(1);
    f->setMidLineWidth(0);
    return f;
}

QFrame* Grooved(QWidget* parent, const QString& name, QRect r) {
    return PanelGroup(parent, name, r, QFrame::Box, QFrame::Sunken);
}

QGroupBox* Group(QWidget* parent, const QString& name, QRect r) {
    return Make<QGroupBox>(parent, name, r);
}

// A horizontal slider running from 0 to max, so that its position can serve directly as a model
// value.
QSlider* TrackBar(QWidget* parent, const QString& name, QRect r, int max, int position) {
    auto* s = Make<QSlider>(parent, name, r);
    s->setOrientation(Qt::Horizontal);
    // The range has to come before the value: a new slider runs from 0 to 99 and cuts a value
    // outside its range, so a higher position set first would be lost.
    s->setRange(0, max);
    s->setValue(position);
    s->setFocusPolicy(Qt::StrongFocus);
    // A style may paint the handle and the filled part of the groove from different palette roles,
    // so both get the track colour.
    QPalette pal = s->palette();
    pal.setColor(QPalette::Button, QColor::fromRgb(kTrackColour));
    pal.setColor(QPalette::Highlight, QColor::fromRgb(kTrackColour));
    s->setPalette(pal);
    return s;
}

// Counts in percent, from 0 to 100; whoever advances the bar has to scale its progress to that.
QProgressBar* Bar(QWidget* parent, const QString& name, QRect r) {
    auto* b = Make<QProgressBar>(parent, name, r);
    b->setRange(0, 100);
    b->setValue(0);
    b->setTextVisible(false);
    return b;
}

// Both ends are included: Numbered(1, 3) gives "1", "2", "3". If first is greater than last the
// list is empty.
QStringList Numbered(int first, int last) {
    QStringList items;
    for (int i = first; i <= last; ++i)
        items << QString::number(i);
    return items;
}

// The items of a list whose item index is the code the model stores.
template <std::size_t N> QStringList CodeItems(const std::array<std::string_view, N>& texts) {
    // Keep the order of the table: sorting or leaving out an entry would shift the codes behind
    // it. The length is passed along because a string_view need not end in a zero.
    QStringList items;
    for (std::string_view t : texts)
        items << QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
    return items;
}

// The slots before the device has told its names: the label and nothing after the colon.
QStringList PresetSlots() {
    // Fills both the load and the save list, so an index means the same slot in either of them.
    QStringList items;
    for (int slot = 0; slot < model::kShownSlotCount; ++slot)
        items << QString::fromStdString(presets::SlotItemText(slot, {}));
    return items;
}

// The threshold index is a sensor table entry: 70 degrees first, 10 last.
QStringList Thresholds() {
    QStringList items;
    for (int entry = 0; entry < model::kSensorEntries; ++entry)
        items << QStringLiteral("%1'").arg(model::SensorTemperature(entry));
    return items;
}

QStringList LimiterThresholds() {
    // Gives 21 items, with the index equal to the level plus 20: index 0 is "-20.0dB", index 19 is
    // "-1.0dB" and index 20 is "0dB". The last is added by hand because it is written without the
    // decimal.
    QStringList items;
    for (int t = -20; t <= -1; ++t)
        items << QStringLiteral("%1.0dB").arg(t);
    items << QStringLiteral("0dB");
    return items;
}

// "0.5ms", "1ms", ...
template <std::size_t N> QStringList Milliseconds(const std::array<double, N>& times) {
    // One item for each table entry, in table order, so that a list index is also the index into
    // the array of times.
    QStringList items;
    for (double ms : times)
        items << QString::fromStdString(model::GeneralText(ms)) + QStringLiteral("ms");
    return items;
}

} // namespace

// Builds the widget tree from the outside in, each group before what it contains, and leaves the
// pointers in the window's members; code using those members has to run after it. It connects no
// signals and loads no pictures. The texts and positions set here are starting values. Among
// siblings the one created later lies on top, so the order of the sections also decides what
// covers what.
void TForm1::CreateControls() {
    // The form is designed larger than the window; the window's fixed size shows only the
    // four main groups, and everything placed further right or below stays out of sight.
    form = new QWidget(this);
    form->setObjectName(QStringLiteral("clientArea"));
    // Children without a font of their own take this one over, so it has to suit the whole form;
    // controls that differ set their font explicitly below.
    form->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    // From here the main window owns the form and sizes it to the client area, below the menu bar.
    setCentralWidget(form);

    const QString arial = QStringLiteral("Arial");

    // ---- grp1: link, broadcast, device id, device presets ----------------------------
    grp1 = Group(form, QStringLiteral("grp1"), {7, 2, 600, 95});
    rzgrpbx2 = Grooved(grp1, QStringLiteral("rzgrpbx2"), {4, 9, 131, 81});
    lbl4 = Label(rzgrpbx2, QStringLiteral("lbl4"), QStringLiteral("COM :     "), {6, 9});
    cbb_comport = List(rzgrpbx2, QStringLiteral("cbb_comport"), {48, 5, 78, 22}, {});
    cbb_comport->setFont(PixelFont(QStringLiteral("Times New Roman"), 13));
    lbl5 = Label(rzgrpbx2, QStringLiteral("lbl5"), QStringLiteral("Device ID:"), {6, 34});
    // The list index is not the device id: index 0 stands for kMinDeviceId, so the id is the index
    // plus kMinDeviceId.
    cbb_deviceid = List(rzgrpbx2, QStringLiteral("cbb_deviceid"), {60, 30, 66, 22},
                        Numbered(model::SystemData::kMinDeviceId, model::SystemData::kMaxDeviceId));
    cbb_deviceid->setMaxVisibleItems(20);
    btn_connect =
        Button(rzgrpbx2, QStringLiteral("btn_connect"), QStringLiteral("Connect"), {5, 54, 92, 24});
    SetButtonColour(btn_connect, QColor::fromRgb(kClRed));
    img_connectstate = Picture(rzgrpbx2, QStringLiteral("img_connectstate"), {101, 53, 25, 25});

    rzgrpbx3 = Grooved(grp1, QStringLiteral("rzgrpbx3"), {137, 9, 72, 81});
    btn_broadcase = GreyButton(rzgrpbx3, QStringLiteral("btn_broadcase"),
                               QStringLiteral("Broadcast\nMode"), {6, 6, 60, 70});

    rzgrpbx4 = Grooved(grp1, QStringLiteral("rzgrpbx4"), {216, 9, 80, 81});
    lbl6 = Label(rzgrpbx4, QStringLiteral("lbl6"), QStringLiteral("Set device id :"), {4, 7});
    edt22 = Edit(rzgrpbx4, QStringLiteral("edt22"), {5, 27, 70, 21}, QStringLiteral("1"));
    edt22->setFocusPolicy(Qt::ClickFocus); // no tab stop
    btn46 = PlainButton(rzgrpbx4, QStringLiteral("btn46"), QStringLiteral("OK"), {5, 53, 70, 24});

    rzgrpbx1 = Grooved(grp1, QStringLiteral("rzgrpbx1"), {299, 9, 290, 81});
    // The colon is the full-width character, not the ASCII one, which is why this label goes
    // through CaptionLabel while "Save:" below uses Label.
    lbl1 = CaptionLabel(rzgrpbx1, QStringLiteral("lbl1"), QStringLiteral("Load： "), {8, 14},
                        rzgrpbx1->font());
    cbb_load2dev = List(rzgrpbx1, QStringLiteral("cbb_load2dev"), {48, 10, 150, 22}, PresetSlots());
    cbb_load2dev->setFont(PixelFont(arial, 12));
    btn_load2dev =
        Button(rzgrpbx1, QStringLiteral("btn_load2dev"), QStringLiteral("Load"), {206, 9, 76, 25});
    btn_load2dev->setToolTip(QStringLiteral("Load"));
    lbl2 = Label(rzgrpbx1, QStringLiteral("lbl2"), QStringLiteral("Save:"), {8, 50});
    cbb_save2dev = List(rzgrpbx1, QStringLiteral("cbb_save2dev"), {48, 46, 64, 22}, PresetSlots());
    edt_save2dev = Edit(rzgrpbx1, QStringLiteral("edt_save2dev"), {116, 46, 84, 22});
    // The limit holds for setText too: a longer name set by code is cut to 19 characters.
    edt_save2dev->setMaxLength(19);
    btn_save2dev =
        Button(rzgrpbx1, QStringLiteral("btn_save2dev"), QStringLiteral("Save"), {206, 45, 76, 25});
    btn_save2dev->setToolTip(QStringLiteral("Load"));
    lbl3 =
        Label(grp1, QStringLiteral("lbl3"), QStringLiteral("The last load group:    "), {300, 0});
    lbl3->hide();
    btn1 = SpeedButton(grp1, QStringLiteral("btn1"), {580, 0, 16, 16});
    btn1->hide();

    // ---- grp2: the channel strip -----------------------------------------------------
    grp2 = Group(form, QStringLiteral("grp2"), {7, 98, 600, 132});
    // The tops of the four strip rows, 32 pixels apart. Labels, pictures and buttons all take
    // their place from them; only btn_op2_bassp and the main row's controls repeat the numbers.
    constexpr std::array<int, 4> rowY = {9, 41, 73, 105};
    // The rows run Main, High, Mid, Low from top to bottom, while the label and picture names
    // follow no such order. Go by the index into rowLabels, rowPictures and rowBars, where 0 is
    // Main, and not by the numbers in the names.
    const std::array<std::pair<const char*, const char*>, 4> rows = {
        {{"lbl9", " Main "}, {"lbl26", " High "}, {"lbl7", " Mid   "}, {"lbl8", " Low "}}};
    const std::array<const char*, 4> pictureNames = {"img3", "img2", "img6", "img7"};
    const std::array<const char*, 4> barNames = {"img4", "img8", "img9", "img10"};
    // In a row with top y the label covers y + 1 to y + 20 and the thin bar starts right there.
    // For Main that is 10 to 29, then the bar down to 35, clear of the High label at 42.
    for (int r = 0; r < 4; ++r) {
        const int y = rowY[static_cast<std::size_t>(r)];
        auto* l = Make<QLabel>(grp2, QLatin1String(rows[static_cast<std::size_t>(r)].first),
                               {4, y + 1, 52, 19});
        l->setText(QLatin1String(rows[static_cast<std::size_t>(r)].second));
        l->setFont(PixelFont(arial, 16, true));
        l->setFrameStyle(QFrame::Panel | QFrame::Raised);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        rowLabels[static_cast<std::size_t>(r)] = l;
        rowPictures[static_cast<std::size_t>(r)] = Picture(
            grp2, QLatin1String(pictureNames[static_cast<std::size_t>(r)]), {60, y - 2, 30, 27});
        rowBars[static_cast<std::size_t>(r)] =
            Picture(grp2, QLatin1String(barNames[static_cast<std::size_t>(r)]), {4, y + 20, 52, 6});
    }
    // The main row's longer captions use the 13-pixel font; its polarity button and all output
    // buttons use 16.
    const QFont strip13 = PixelFont(arial, 13);
    const QFont strip16 = PixelFont(arial, 16);
    btn_in0_eq =
        GreyButton(grp2, QStringLiteral("btn_in0_eq"), QStringLiteral("Main EQ"), {94, 9, 110, 24});
    btn_in0_eq->setFont(strip13);
    btn_in0_delay = GreyButton(grp2, QStringLiteral("btn_in0_delay"), QStringLiteral("Main delay"),
                               {208, 9, 92, 24});
    btn_in0_delay->setFont(strip13);
    btn_in0_pol =
        GreyButton(grp2, QStringLiteral("btn_in0_pol"), QStringLiteral("+"), {304, 9, 30, 24});
    btn_in0_pol->setFont(strip16);
    lbl27 = Label(grp2, QStringLiteral("lbl27"), QStringLiteral("Volume"), {342, 13});
    lbl27->setFont(PixelFont(arial, 13));
    // Label() measured the text in the inherited font, so the size is taken again after the change
    // to Arial.
    lbl27->adjustSize();
    // Starts at the right end, the maximum, in keeping with the "0db" beside it. The output gain
    // slider further down starts at 0 instead, beside "-60 dB".
    rztrckbr_ingain = TrackBar(grp2, QStringLiteral("rztrckbr_ingain"), {392, 9, 150, 24},
                               model::kMainGainMax, model::kMainGainMax);
    lbl28 = Label(grp2, QStringLiteral("lbl28"), QStringLiteral("0db"), {548, 13});
    // A fixed width, since a size fitted to "0db" would cut off a longer value.
    lbl28->resize(48, lbl28->height());

    // Output d sits on strip row d + 1, because row 0 is Main: 0 is High, 1 is Mid and 2 is Low.
    // The btn_op arrays are indexed by d and the row arrays by d + 1; mixing the two up addresses
    // the neighbouring channel.
    for (int d = 0; d < 3; ++d) {
        const int y = rowY[static_cast<std::size_t>(d + 1)];
        // Builds names such as "btn_op0_mute" from the output number and the role.
        const auto name = [d](const char* role) {
            return QStringLiteral("btn_op%1_%2").arg(d).arg(QLatin1String(role));
        };
        const auto at = static_cast<std::size_t>(d);
        btn_op_mute[at] = GreyButton(grp2, name("mute"), QStringLiteral("Mute"), {94, y, 62, 24});
        btn_op_gain[at] = GreyButton(grp2, name("gain"), QStringLiteral("Gain"), {160, y, 62, 24});
        btn_op_eq[at] =
            GreyButton(grp2, name("eq"), QStringLiteral("EQ/HPF/LPF"), {226, y, 106, 24});
        btn_op_lim[at] = GreyButton(grp2, name("lim"), QStringLiteral("Limiter"), {336, y, 72, 24});
        btn_op_delay[at] =
            GreyButton(grp2, name("delay"), QStringLiteral("Delay"), {412, y, 62, 24});
        btn_op_pol[at] = GreyButton(grp2, name("pol"), QStringLiteral("+"), {478, y, 30, 24});
        // One font for all six buttons of the output; a button added to the row has to join this
        // list to get it.
        for (QPushButton* b : {btn_op_mute[at], btn_op_gain[at], btn_op_eq[at], btn_op_lim[at],
                               btn_op_delay[at], btn_op_pol[at]}) {
            b->setFont(strip16);
        }
    }
    // Exists on the Low row only: 105 is that row's top, and 512 leaves 4 pixels after the
    // polarity button, which ends at 508.
    btn_op2_bassp = GreyButton(grp2, QStringLiteral("btn_op2_bassp"), QStringLiteral("recoup"),
                               {512, 105, 80, 24});
    btn_op2_bassp->setFont(strip16);

    // ---- rzgrpbx5: equaliser panel and graph -----------------------------------------
    rzgrpbx5 = PanelGroup(form, QStringLiteral("rzgrpbx5"), {7, 232, 727, 445}, QFrame::Panel,
                          QFrame::Sunken);
    rzgrpbx6 = Make<QFrame>(rzgrpbx5, QStringLiteral("rzgrpbx6"), {3, 8, 720, 169});
    rzgrpbx6->setFont(PixelFont(QStringLiteral("Tahoma"), 11));
    // The #rzgrpbx6 selector confines the grey and the green border to this frame. Without it the
    // rule would reach the child widgets as well, and each label and edit would get a border.
    rzgrpbx6->setStyleSheet(QStringLiteral("QFrame#rzgrpbx6 { background-color: rgb(128, 128, 128);"
                                           " border: 1px solid rgb(0, 128, 0); }"));
    lbl_cur_ch =
        Label(rzgrpbx6, QStringLiteral("lbl_cur_ch"), QStringLiteral("Current : MAIN"), {10, 6});
    lbl_cur_ch->setFont(PixelFont(QStringLiteral("Tahoma"), 13, true));
    {
        // palette() hands out a constant reference, so one colour is changed in a copy and the
        // copy is set again.
        QPalette pal = lbl_cur_ch->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgb(kClMaroon));
        lbl_cur_ch->setPalette(pal);
    }
    // Wide enough for other channel names than "MAIN"; the bold font set above came after Label()
    // had measured the text.
    lbl_cur_ch->resize(160, 17);

    const QFont panelLabels = PixelFont(QStringLiteral("MS Sans Serif"), 11);
    // y is the top of the edits the label belongs to. The 4 pixels added bring the text to the
    // middle of a 21-pixel edit, so a row moves by changing this number and the matching one in
    // the loop below.
    const auto rowLabel = [&](const char* name, const char* text, int y) {
        QLabel* l = Label(rzgrpbx6, QLatin1String(name), QLatin1String(text), {4, y + 4});
        l->setFont(panelLabels);
        l->setStyleSheet(QStringLiteral("color: white;"));
        return l;
    };
    lbl20 = rowLabel("lbl20", "Freq", 47);
    lbl21 = rowLabel("lbl21", "Gain", 71);
    lbl29 = rowLabel("lbl29", "Type", 95);
    lbl30 = rowLabel("lbl30", "Qval", 119);
    // Built once and used for all ten bands; the list index is the type's code.
    const QStringList bandTypes = CodeItems(model::BandTypeTexts);
    // One column per band. The numbering differs by use: for k = 0 the heading is named "lbl10"
    // and reads "EQ1", while its edits end in "_00"; for k = 9 it is "lbl19", "EQ10" and "_09".
    for (int k = 0; k < 10; ++k) {
        const auto at = static_cast<std::size_t>(k);
        // Columns are 49 pixels wide with a gap of 2. The tenth starts at 34 + 51 * 9 = 493 and
        // ends at 542, just left of grp4 at 547, so there is no room for wider columns or another
        // band.
        const int x = 34 + 51 * k;
        // Padded to two digits with zeros: 3 gives "_03".
        const QString suffix = QStringLiteral("_%1").arg(k, 2, 10, QLatin1Char('0'));
        // The heading is 40 pixels wide and starts 5 to the right of its column, which centres it
        // over the 49-pixel edits.
        auto* l =
            Make<QLabel>(rzgrpbx6, QStringLiteral("lbl%1").arg(10 + k), {39 + 51 * k, 28, 40, 15});
        l->setText(QStringLiteral("EQ%1").arg(k + 1));
        l->setAlignment(Qt::AlignCenter);
        l->setFont(panelLabels);
        l->setStyleSheet(QStringLiteral("color: white;"));
        bandLabels[at] = l;
        edt_op3eq_freq[at] = Edit(rzgrpbx6, QStringLiteral("edt_op3eq_freq") + suffix,
                                  {x, 47, 49, 21}, QStringLiteral("19.7"));
        edt_op3eq_gain[at] = Edit(rzgrpbx6, QStringLiteral("edt_op3eq_gain") + suffix,
                                  {x, 71, 49, 21}, QStringLiteral("0.0"));
        cbb_op3eq_type[at] =
            List(rzgrpbx6, QStringLiteral("cbb_op3eq_type") + suffix, {x, 95, 49, 21}, bandTypes);
        // A column is only 49 pixels wide: a slim arrow leaves room for "HS12".
        cbb_op3eq_type[at]->setStyleSheet(QStringLiteral("QComboBox { padding: 1px 0px 1px 3px; }"
                                                         " QComboBox::drop-down { width: 12px; }"));
        // Q is the one edit of the column that starts empty; its text has to be filled in before
        // anything reads a number from it.
        edt_op3eq_qval[at] =
            Edit(rzgrpbx6, QStringLiteral("edt_op3eq_qval") + suffix, {x, 119, 49, 21});
    }

    grp4 = Group(rzgrpbx6, QStringLiteral("grp4"), {547, 24, 166, 115});
    // Named for the same reason as rzgrpbx6 above: the background is for the box itself, not for
    // the edits and lists in it.
    grp4->setStyleSheet(QStringLiteral("QGroupBox#grp4 { background-color: rgb(128, 128, 128); }"));
    lbl31 = Label(grp4, QStringLiteral("lbl31"), QStringLiteral("HPF"), {8, 19});
    lbl32 = Label(grp4, QStringLiteral("lbl32"), QStringLiteral("LPF"), {8, 69});
    for (QLabel* l : {lbl31, lbl32})
        l->setStyleSheet(QStringLiteral("color: white;"));
    // Shared by the high-pass and the low-pass list, so a code means the same type in both.
    const QStringList types = CodeItems(model::CrossoverTypeTexts);
    edt_op3hpf_freq =
        Edit(grp4, QStringLiteral("edt_op3hpf_freq"), {44, 15, 60, 21}, QStringLiteral("19.7"));
    cbb_op3hpf_type = List(grp4, QStringLiteral("cbb_op3hpf_type"), {44, 39, 114, 22}, types);
    edt_op3lpf_freq =
        Edit(grp4, QStringLiteral("edt_op3lpf_freq"), {44, 65, 60, 21}, QStringLiteral("21900"));
    cbb_op3lpf_type = List(grp4, QStringLiteral("cbb_op3lpf_type"), {44, 89, 114, 22}, types);

    // The panel's edits write in the system's info-text colour, in the panel's own font as
    // the window was designed: a platform's theme gives line edits a font of their own,
    // larger than the panel's, in which "21900.0" no longer fits a 49-pixel column.
    for (QLineEdit* e : rzgrpbx6->findChildren<QLineEdit*>()) {
        // findChildren searches all levels, so the loop also reaches the two frequency edits
        // inside grp4. An edit created in the panel after this point would keep the theme's font
        // and colour.
        QPalette pal = e->palette();
        pal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
        e->setPalette(pal);
        e->setFont(e->parentWidget()->font());
    }

    pnl1 = PanelGroup(rzgrpbx5, QStringLiteral("pnl1"), {3, 184, 720, 256}, QFrame::NoFrame,
                      QFrame::Plain);
    // As wide as pnl1 and 250 of its 256 pixels high, which leaves 3 above and 3 below. The EQ
    // graph's coordinates are therefore offset from the panel's by 3 in y and by nothing in x.
    img_eqbackground = Picture(pnl1, QStringLiteral("img_eqbackground"), {0, 3, 720, 250});

    // ---- grp3: search and file buttons, temperature ----------------------------------
    grp3 = Group(form, QStringLiteral("grp3"), {611, 2, 122, 228});
    // The buttons stand 24 pixels apart but are 25 high, so neighbours share one pixel and their
    // borders meet without a gap. A new button at 154 would run into rzgrpbx9, which starts at
    // 160.
    const auto fileButton = [&](const char* name, const char* text, int y) {
        return PlainButton(grp3, QLatin1String(name), QLatin1String(text), {5, y, 111, 25});
    };
    btn41 = fileButton("btn41", "search device id", 10);
    btn42 = fileButton("btn42", "search result", 34);
    btn_save_onegrp2pc = fileButton("btn_save_onegrp2pc", "save one group to PC", 58);
    btn_load_onegrp2pc = fileButton("btn_load_onegrp2pc", "load one group to DV", 82);
    btn_save_20grp2pc = fileButton("btn_save_20grp2pc", "save all-group to PC", 106);
    btn_load_20grp2pc = fileButton("btn_load_20grp2pc", "load all-group to DV", 130);

    rzgrpbx9 = Grooved(grp3, QStringLiteral("rzgrpbx9"), {2, 160, 118, 65});
    lbl22 = Label(rzgrpbx9, QStringLiteral("lbl22"), QStringLiteral("Temp:"), {4, 5});
    lbl_temperature = Label(rzgrpbx9, QStringLiteral("lbl_temperature"),
                            QString::fromUtf8("10 \u00B0C"), {38, 5});
    // Room for other readings than the starting text; only the width is set, the height stays as
    // measured.
    lbl_temperature->resize(70, lbl_temperature->height());
    cbb_TemperatureThr =
        List(rzgrpbx9, QStringLiteral("cbb_TemperatureThr"), {4, 20, 50, 21}, Thresholds());
    btn_changetermthr = Button(rzgrpbx9, QStringLiteral("btn_changetermthr"),
                               QStringLiteral("Change"), {58, 19, 56, 23});
    btn_changetermthr->setToolTip(QStringLiteral("Load"));
    lbl24 = Label(rzgrpbx9, QStringLiteral("lbl24"), QStringLiteral("Attenuation dB :"), {4, 46});
    lbl_attenuation =
        Label(rzgrpbx9, QStringLiteral("lbl_attenuation"), QStringLiteral("0 dB"), {86, 46});
    // Kept to 30 pixels because the box is 118 wide and the label starts at 86: it ends at 116,
    // just inside the frame.
    lbl_attenuation->resize(30, lbl_attenuation->height());

    // ---- boxes shown only when their commands place them -----------------------------
    rzgrpbx_data_tx_bar = PanelGroup(form, QStringLiteral("rzgrpbx_data_tx_bar"), {5, 709, 364, 84},
                                     QFrame::Panel, QFrame::Raised);
    // A frame does not paint its background by itself. This box is placed over other controls,
    // which would show through without the fill; the other boxes of this section set it for the
    // same reason.
    rzgrpbx_data_tx_bar->setAutoFillBackground(true);
    lbl413 =
        Label(rzgrpbx_data_tx_bar, QStringLiteral("lbl413"),
              QStringLiteral("Please wait,The data is being transmitted.............. "), {14, 14});
    // The text is measured again after the font change, as for lbl27.
    lbl413->setFont(PixelFont(arial, 13));
    lbl413->adjustSize();
    rzprgrsbr_data_bar =
        Bar(rzgrpbx_data_tx_bar, QStringLiteral("rzprgrsbr_data_bar"), {33, 46, 297, 17});
    // Hiding the box hides the label and the bar in it as well, so showing the box alone brings
    // everything back.
    rzgrpbx_data_tx_bar->hide();

    // Like the box above it is parked below the equaliser panel, which ends at 232 + 445 = 677. A
    // command has to move it into view as well as show it.
    rzgrpbx_searchID = PanelGroup(form, QStringLiteral("rzgrpbx_searchID"), {392, 712, 305, 65},
                                  QFrame::Panel, QFrame::Raised);
    rzgrpbx_searchID->setAutoFillBackground(true);
    lbl37 = CaptionLabel(
        rzgrpbx_searchID, QStringLiteral("lbl37"),
        QString::fromUtf8("\u6B63\u5728\u641C\u7D22\u53EF\u7528\u8BBE\u5907ID\u53F7...."), {10, 8},
        PixelFont(QStringLiteral("Noto Sans CJK SC"), 13));
    rzprgrsbr_searchid =
        Bar(rzgrpbx_searchID, QStringLiteral("rzprgrsbr_searchid"), {10, 34, 200, 17});
    btn_searchid = Button(rzgrpbx_searchID, QStringLiteral("btn_searchid"),
                          QString::fromUtf8("\u53D6\u6D88"), {220, 30, 75, 25});
    rzgrpbx_searchID->hide();

    rzgrpbx_sch_result = PanelGroup(form, QStringLiteral("rzgrpbx_sch_result"),
                                    {806, 603, 727, 158}, QFrame::Panel, QFrame::Raised);
    rzgrpbx_sch_result->setAutoFillBackground(true);
    lbl38 = Label(rzgrpbx_sch_result, QStringLiteral("lbl38"), QStringLiteral("Search result:"),
                  {10, 8});
    // The memo is 698 pixels wide in a box of 727, and its scroll bar always takes its strip, so
    // lines do not wrap anew when the text outgrows the height.
    mmo_s_result =
        Make<QPlainTextEdit>(rzgrpbx_sch_result, QStringLiteral("mmo_s_result"), {10, 26, 698, 89});
    mmo_s_result->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btn5 = SpeedButton(rzgrpbx_sch_result, QStringLiteral("btn5"), {700, 4, 20, 20});
    btn5->setText(QStringLiteral("x"));
    btn_s_close = GreyButton(rzgrpbx_sch_result, QStringLiteral("btn_s_close"),
                             QStringLiteral("Close"), {618, 122, 90, 28});
    rzgrpbx_sch_result->hide();

    // All three boxes are 217 pixels wide, so one position serves them all: the cross ends at 210,
    // 7 pixels from the right edge. A box of another width would need its own.
    const auto closeButton = [](QWidget* parent, const char* name) {
        return Button(parent, QLatin1String(name), QStringLiteral("X"), {190, 8, 20, 20});
    };
    grpbx_limit = Group(form, QStringLiteral("grpbx_limit"), {848, 96, 217, 132});
    grpbx_limit->setAutoFillBackground(true);
    lbl34 = Label(grpbx_limit, QStringLiteral("lbl34"), QStringLiteral("Threshold:"), {10, 34});
    lbl35 = Label(grpbx_limit, QStringLiteral("lbl35"), QStringLiteral("Attack:"), {10, 64});
    lbl36 = Label(grpbx_limit, QStringLiteral("lbl36"), QStringLiteral("Release:"), {10, 94});
    btn3 = closeButton(grpbx_limit, "btn3");
    // Index 0 is the lowest threshold, -20 dB, and the last index is 0 dB; see
    // LimiterThresholds().
    cbb_lim_thr =
        List(grpbx_limit, QStringLiteral("cbb_lim_thr"), {80, 30, 100, 22}, LimiterThresholds());
    // The index selects the entry of LimiterAttackMs, and in the list below that of
    // LimiterReleaseMs. The two tables are separate, so an index from one list means nothing in
    // the other.
    cbb_lim_att = List(grpbx_limit, QStringLiteral("cbb_lim_att"), {80, 60, 100, 22},
                       Milliseconds(model::LimiterAttackMs));
    cbb_lim_rel = List(grpbx_limit, QStringLiteral("cbb_lim_rel"), {80, 90, 100, 22},
                       Milliseconds(model::LimiterReleaseMs));
    grpbx_limit->hide();

    grpbx_gain = Group(form, QStringLiteral("grpbx_gain"), {848, 232, 217, 65});
    grpbx_gain->setAutoFillBackground(true);
    lbl126 = Label(grpbx_gain, QStringLiteral("lbl126"), QStringLiteral("Gain: "), {10, 12});
    albl1 = Label(grpbx_gain, QStringLiteral("albl1"), QStringLiteral("-60 dB"), {60, 12});
    albl1->resize(80, albl1->height());
    // Position 0 goes with the "-60 dB" in the label above; the two have to be changed together.
    rztrckbr_gain = TrackBar(grpbx_gain, QStringLiteral("rztrckbr_gain"), {8, 32, 200, 26},
                             model::kOutputGainMax, 0);
    btn_grpbx_gain_close = closeButton(grpbx_gain, "btn_grpbx_gain_close");
    grpbx_gain->hide();

    grpbx_delay = Group(form, QStringLiteral("grpbx_delay"), {848, 304, 217, 65});
    grpbx_delay->setAutoFillBackground(true);
    lbl33 = Label(grpbx_delay, QStringLiteral("lbl33"), QStringLiteral("Delay: "), {10, 12});
    albl2 = Label(grpbx_delay, QStringLiteral("albl2"), QStringLiteral("0 ms"), {60, 12});
    albl2->resize(80, albl2->height());
    // Here position 0 is no delay, in keeping with "0 ms" in albl2.
    rztrckbr_delay = TrackBar(grpbx_delay, QStringLiteral("rztrckbr_delay"), {8, 32, 200, 26},
                              model::kDelayMax, 0);
    btn2 = closeButton(grpbx_delay, "btn2");
    grpbx_delay->hide();
    // A box opened takes the focus itself: a group box without a focus policy hands it on to
    // its first child, and a track bar that nobody clicked would take the wheel.
    for (QGroupBox* box : {grpbx_limit, grpbx_gain, grpbx_delay})
        box->setFocusPolicy(Qt::ClickFocus);

    // ---- helpers outside the visible area --------------------------------------------
    cbb_comport2 = List(form, QStringLiteral("cbb_comport2"), {760, 20, 100, 22}, {});
    mmo_saveloaddata =
        Make<QPlainTextEdit>(form, QStringLiteral("mmo_saveloaddata"), {760, 60, 200, 120});
    mmo_saveloaddata->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmo_saveloaddata->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // One line of text stays one row, however long; the horizontal scroll bar reaches the rest.
    mmo_saveloaddata->setLineWrapMode(QPlainTextEdit::NoWrap);
    edt_empty = Edit(form, QStringLiteral("edt_empty"), {760, 190, 100, 21});
    // Names count from 1 and the array from 0: meterEdits[0] is "edt1". They stand at x = 24, 144
    // and 264, within the window's width but below the equaliser panel.
    for (int i = 0; i < 3; ++i)
        meterEdits[static_cast<std::size_t>(i)] =
            Edit(form, QStringLiteral("edt%1").arg(i + 1), {24 + 120 * i, 696, 100, 21},
                 QStringLiteral("0"));
    HistoryListBox =
        Make<QListWidget>(form, QStringLiteral("HistoryListBox"), {1080, 20, 170, 200});
    // A fixed-pitch font, so that characters line up from row to row.
    HistoryListBox->setFont(PixelFont(QStringLiteral("Courier New"), 13));
    HistoryListBox->hide();
    // HidSide::listed holds one device for each item here. The two have to be filled and cleared
    // together, or a selected row would stand for another device.
    DevListBox = Make<QListWidget>(form, QStringLiteral("DevListBox"), {1080, 230, 170, 100});
    DevListBox->hide();
    // Later it says what hidctlArrival and hidctlRemoval write into it (usb_hid.cpp).
    lbl_usbhid = CaptionLabel(form, QStringLiteral("lbl_usbhid"),
                              QString::fromUtf8("\u63A5\u5230\u56DE\u590D\u6570\u636E\u65F6\u663E"
                                                "\u793A\u5DF2\u8FDE\u4E0A"),
                              {1080, 340}, form->font(),
                              QStringLiteral("已接上设备.") + QStringLiteral("已移除设备."));
    lbl_usbhid->hide();
    // Laid out eight to a row, 30 pixels apart: number 10 lands at x = 760 + 30 * 2 = 820, y =
    // 430. The fifteen end at y = 455, above the pictures placed at 470.
    for (int i = 0; i < 15; ++i)
        img_EQBmp[static_cast<std::size_t>(i)] =
            Picture(form, QStringLiteral("img_EQBmp%1").arg(i),
                    {760 + 30 * (i % 8), 400 + 30 * (i / 8), 25, 25});
    img_true = Picture(form, QStringLiteral("img_true"), {760, 470, 25, 25});
    img_true->hide();
    img_false = Picture(form, QStringLiteral("img_false"), {790, 470, 25, 25});
    img_false->hide();
    // Placed 36 apart, at 830, 866 and 902; the last ends at 932, before img_greenbtn at 950.
    for (int i = 0; i < 3; ++i)
        img_brg[static_cast<std::size_t>(i)] =
            Picture(form, QStringLiteral("img_brg%1").arg(i), {830 + 36 * i, 470, 30, 27});
    img_greenbtn = Picture(form, QStringLiteral("img_greenbtn"), {950, 470, 40, 25});
    img_whitebtn = Picture(form, QStringLiteral("img_whitebtn"), {1000, 470, 40, 25});
}

// Builds the menu bar and describes the four preset file dialogs. The dialogs are only data here:
// ChooseFile takes such a setup when a command needs a file, and no dialog is opened at this
// point.
void TForm1::CreateMenuAndDialogs() {
    QMenuBar* mm1 = menuBar();
    mm1->setObjectName(QStringLiteral("mm1"));
    // The window's menu sits above its client area, as the designed form has it.
    mm1->setNativeMenuBar(false);
    BridgeConfig1 = mm1->addMenu(QStringLiteral("Bridge Config"));
    BridgeConfig1->setObjectName(QStringLiteral("BridgeConfig1"));
    // mode is the index into BridgeModeTexts and gives the caption, so the numbers passed below
    // have to follow that table. The items are checkable, but no action group is set up here: a
    // tick on one does not by itself clear the others.
    const auto item = [this](const char* name, int mode) {
        const std::string_view text = model::BridgeModeTexts[static_cast<std::size_t>(mode)];
        QAction* a = BridgeConfig1->addAction(
            QLatin1String(text.data(), static_cast<qsizetype>(text.size())));
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        return a;
    };
    NoBTL1 = item("NoBTL1", 0);
    Lowmidbridge1 = item("Lowmidbridge1", 1);
    highmidbridge1 = item("highmidbridge1", 2);
    LowmidBTLhighlow1 = item("LowmidBTLhighlow1", 3);
    CreateEditMenus();
    CreateLinkMenu();
    CreateTuningMenu();
    // The Units window, after what the View menu shows of the graph.
    View1->addSeparator();
    // addAction appends, so Units stays last in the menu only as long as nothing is added to View1
    // after this.
    Units1 = View1->addAction(QStringLiteral("Units"));
    Units1->setObjectName(QStringLiteral("Units1"));
    // UnitsView is read when the item is chosen, not now, so the units window may be created after
    // the menus but has to exist by the first click.
    connect(Units1, &QAction::triggered, this, [this] { UnitsView->show(); });

    // The values are matched to the fields of FileDialogSetup by position; a field added or moved
    // there has to be followed in all four lists. "one-group" is the kind ChooseFile remembers the
    // folder under. It is shared with dlgSave_onegrp2pc, so a preset saved in one folder makes the
    // next open start there.
    dlgOpen_onegrp = {QStringLiteral("dlgOpen_onegrp"),
                      FileDialogSetup::Open,
                      QStringLiteral("datdsp"),
                      QString(),
                      QStringLiteral("*.datdsp|*.datdsp"),
                      false,
                      false,
                      false,
                      QStringLiteral("one-group"),
                      QString()};
    dlgSave_onegrp2pc = {QStringLiteral("dlgSave_onegrp2pc"),
                         FileDialogSetup::Save,
                         QStringLiteral("datdsp"),
                         QStringLiteral("data_flie"),
                         QStringLiteral("(*.datdsp)|*.datdsp"),
                         true,
                         true,
                         true,
                         QStringLiteral("one-group"),
                         QString()};
    // A kind of its own, "all-groups", keeps the folder of these files apart from that of the
    // one-group files; dlgSave_20grp shares it.
    dlgOpen_20grp = {QStringLiteral("dlgOpen_20grp"),
                     FileDialogSetup::Open,
                     QStringLiteral("datgrp"),
                     QString(),
                     QStringLiteral("*.datgrp|*.datgrp"),
                     false,
                     false,
                     false,
                     QStringLiteral("all-groups"),
                     QString()};
    // Both save dialogs ask before they replace a file: a preset file is an installer's
    // only copy of a tuned system.
    dlgSave_20grp = {QStringLiteral("dlgSave_20grp"),
                     FileDialogSetup::Save,
                     QStringLiteral("datgrp"),
                     QStringLiteral("grp_data1"),
                     QStringLiteral("(*.datgrp)|*.datgrp"),
                     true,
                     false,
                     false,
                     QStringLiteral("all-groups"),
                     QString()};
}
