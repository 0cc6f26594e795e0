// The channel strip: mute, polarity and recoup toggle at once; gain, delay and limiter open
// a pop-up box beside their button.
#include "app/main_window.h"

#include "model/channel_values.h"
#include "model/field_values.h"
#include "model/param_map.h"
#include "model/strip_scale.h"
#include "model/value_text.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace {

using model::Param;
using model::Place;

// These references are bound at compile time. A handler pairs one of them with a channel number to
// reach the value in GroupImage, so the same field description serves each channel that has it.
constexpr const model::ParamField& kMute = Param(Place::Strip, "mute");
constexpr const model::ParamField& kPolarity = Param(Place::Strip, "polarity");
constexpr const model::ParamField& kRecoup = Param(Place::Strip, "recoup");
constexpr const model::ParamField& kGain = Param(Place::Strip, "gain");
constexpr const model::ParamField& kDelay = Param(Place::Strip, "delay");
constexpr const model::ParamField& kThreshold = Param(Place::Limiter, "limiter.threshold");
constexpr const model::ParamField& kAttack = Param(Place::Limiter, "limiter.attack");
constexpr const model::ParamField& kRelease = Param(Place::Limiter, "limiter.release");

// The output of a strip control: the seventh character of its name, 0 High .. 2 Low.
int OutputOf(const QObject* control) {
    const QString name = control ? control->objectName() : QString();
    const int digit = name.size() > 6 ? name.at(6).digitValue() : -1;
    // A null control, a name of six characters or fewer, a seventh character that is no digit and
    // a digit above 2 all end as -1, on which the callers return before indexing a button array. A
    // button named btn_op2_mute gives 2.
    return digit >= 0 && digit <= 2 ? digit : -1;
}

int OutputChannel(int output) {
    // Output 0 is channel 1 and output 2 is channel 3. Button arrays are indexed by output, the
    // image and block lookups by channel, so the two must not be swapped.
    return output + 1;
}

QString GainText(int position) {
    return QString::fromStdString(model::GeneralText(model::StripGainDb(position))) +
           QStringLiteral("dB");
}

// A stored 1 turns off; anything else, a stored 2 included, turns on. (A stored 2 shows as
// on, but the buttons flip by this rule of their own.)
bool Toggle(const model::ValueRef& value) {
    // The code is read again after the store, so the caller paints the button from what the image
    // holds. A 0 becomes 1 and returns true, a 1 becomes 0 and returns false, and a 2 becomes 1,
    // so that control stays on after its first click.
    value.store(value.code() == 1 ? 0 : 1);
    return value.code() == 1;
}

bool WithinBox(const QWidget* w, const QWidget* box) {
    // The box itself counts as inside because the opening handlers give it the focus directly. A
    // null widget counts as outside.
    return w && (w == box || box->isAncestorOf(w));
}

} // namespace

void TForm1::ConnectStripHandlers() {
    for (QPushButton* b : btn_op_mute)
        connect(b, &QPushButton::clicked, this, [this, b] { btn_op0_muteClick(b); });
    for (QPushButton* b : btn_op_pol)
        connect(b, &QPushButton::clicked, this, [this, b] { btn_op0_polClick(b); });
    for (QPushButton* b : btn_op_gain)
        connect(b, &QPushButton::clicked, this, [this, b] { btn_op0_gainClick(b); });
    for (QPushButton* b : btn_op_delay)
        connect(b, &QPushButton::clicked, this, [this, b] { btn_op0_delayClick(b); });
    for (QPushButton* b : btn_op_lim)
        connect(b, &QPushButton::clicked, this, [this, b] { btn_op0_limClick(b); });
    connect(btn_in0_pol, &QPushButton::clicked, this, [this] { btn_in0_polClick(btn_in0_pol); });
    connect(btn_in0_delay, &QPushButton::clicked, this,
            [this] { btn_in0_delayClick(btn_in0_delay); });
    connect(btn_op2_bassp, &QPushButton::clicked, this,
            [this] { btn_op0_basspClick(btn_op2_bassp); });

    // Unlike the lists' activated signal, valueChanged also fires when code moves a bar, so a
    // setValue elsewhere runs these handlers unless the slider's signals are blocked.
    connect(rztrckbr_gain, &QSlider::valueChanged, this, [this] { rztrckbr_gainChange(); });
    connect(rztrckbr_delay, &QSlider::valueChanged, this, [this] { rztrckbr_delayChange(); });
    connect(rztrckbr_ingain, &QSlider::valueChanged, this, [this] { rztrckbr_ingainChange(); });
    connect(cbb_lim_thr, &QComboBox::activated, this, [this] { cbb_lim_thrChange(); });
    connect(cbb_lim_att, &QComboBox::activated, this, [this] { cbb_lim_attChange(); });
    connect(cbb_lim_rel, &QComboBox::activated, this, [this] { cbb_lim_relChange(); });

    // Letting go of the mouse on a bar gives it the wheel, and losing the focus takes the wheel
    // away again. The three bars share the handlers and are told apart by object name.
    FieldHandlers bar;
    bar.mouseUp = [this](QObject* s) { rztrckbrClick(s); };
    bar.exit = [this](QObject* s) { rztrckbrExit(s); };
    for (QSlider* s : {rztrckbr_ingain, rztrckbr_gain, rztrckbr_delay})
        OnFieldEvents(s, bar);

    connect(btn_grpbx_gain_close, &QPushButton::clicked, this,
            [this] { btn_grpbx_gain_closeClick(); });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
    connect(btn3, &QPushButton::clicked, this, [this] { btn3Click(); });

    // A box is left when the focus goes from it or anything in it to another control of
    // this window; activating another window or a message box is not leaving it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // The null test has to come first, as there is no new widget when the application loses
        // the focus.
        if (!now || now->window() != this)
            return;
        // The three tests are independent. Moving between controls of one box triggers none of
        // them, while moving straight from one box into another runs the exit of the box that was
        // left.
        if (WithinBox(old, grpbx_gain) && !WithinBox(now, grpbx_gain))
            grpbx_gainExit();
        if (WithinBox(old, grpbx_delay) && !WithinBox(now, grpbx_delay))
            grpbx_delayExit();
        if (WithinBox(old, grpbx_limit) && !WithinBox(now, grpbx_limit))
            grpbx_limitExit();
    });
}

void TForm1::btn_op0_muteClick(QObject* sender) {
    HidePopups();
    const int a = OutputOf(sender);
    if (a < 0)
        return;
    const int blockNo = model::StripBlock(OutputChannel(a));
    // The new state goes into GroupImage before the block is queued. QueueEdit receives only a
    // block number, not the value, so the handlers here keep this order.
    const bool on = Toggle(model::ValueRef(GroupImage, {&kMute, OutputChannel(a)}));
    SetButtonColour(btn_op_mute[static_cast<std::size_t>(a)],
                    on ? QColor::fromRgb(kClRed) : ButtonFace());
    QueueEdit(blockNo);
}

void TForm1::btn_op0_polClick(QObject* sender) {
    HidePopups();
    const int a = OutputOf(sender);
    if (a < 0)
        return;
    const int blockNo = model::StripBlock(OutputChannel(a));
    // A stored 1 means inverted and shows as a minus sign.
    const bool inverted = Toggle(model::ValueRef(GroupImage, {&kPolarity, OutputChannel(a)}));
    btn_op_pol[static_cast<std::size_t>(a)]->setText(inverted ? QStringLiteral("-")
                                                              : QStringLiteral("+"));
    QueueEdit(blockNo);
}

void TForm1::btn_in0_polClick(QObject*) {
    HidePopups();
    // The main channel has a single polarity button outside the output array, so the channel is
    // fixed and the sender is not consulted.
    const int blockNo = model::StripBlock(model::Main);
    const bool inverted = Toggle(model::ValueRef(GroupImage, {&kPolarity, model::Main}));
    btn_in0_pol->setText(inverted ? QStringLiteral("-") : QStringLiteral("+"));
    QueueEdit(blockNo);
}

void TForm1::btn_op0_basspClick(QObject*) {
    HidePopups();
    const int blockNo = model::StripBlock(model::Low);
    const bool on = Toggle(model::ValueRef(GroupImage, {&kRecoup, model::Low}));
    SetButtonColour(btn_op2_bassp, on ? QColor::fromRgb(kClRed) : ButtonFace());
    QueueEdit(blockNo);
}

// The box opens to the right of the button, overlapping its lower edge by 3 pixels, above
// everything else of the window.
void TForm1::PlacePopup(QGroupBox* box, QPushButton* button) {
    // A button's position is relative to its parent, so adding that of grp2 gives window
    // coordinates only for buttons placed directly in grp2. With grp2 at (10, 200) and a 40 by 20
    // button at (50, 30), the box opens at (100, 247).
    box->move(grp2->x() + button->x() + button->width(),
              grp2->y() + button->y() + button->height() - 3);
    box->raise();
    box->show();
}

void TForm1::btn_op0_gainClick(QObject* sender) {
    const int a = OutputOf(sender);
    if (a < 0)
        return;
    // Only the other two boxes are hidden. HidePopups would also hide the gain box, which may
    // already be open for another output and just has to move.
    grpbx_delay->hide();
    grpbx_limit->hide();
    for (QPushButton* b : btn_op_gain)
        SetButtonColour(b, QColor::fromRgb(kBtnNormal));
    QPushButton* button = btn_op_gain[static_cast<std::size_t>(a)];
    SetButtonColour(button, QColor::fromRgb(kClYellow));
    PlacePopup(grpbx_gain, button);
    const int blockNo = model::StripBlock(OutputChannel(a));
    // The target must be replaced before the bar is moved. The change handler stores into
    // PopupTarget.gain, so with the old target still there this output's position would be written
    // to the output opened before.
    PopupTarget.gain = {model::ValueRef(GroupImage, {&kGain, OutputChannel(a)}), blockNo, a};
    // A position that differs fires the change handler, which stores it (clamped to the
    // bar's range) and queues the block.
    rztrckbr_gain->setValue(PopupTarget.gain.value.code());
    // With the focus inside the box, the next move to a control outside it is seen by the
    // focusChanged handler, which then clears the highlight.
    grpbx_gain->setFocus(Qt::OtherFocusReason);
}

void TForm1::rztrckbr_gainChange() {
    // This is a named object so that it lasts to the end of the handler and covers the QueueEdit
    // call below.
    const MergeableEdit run(*this);
    int p = rztrckbr_gain->value();
    // The bar serves the three outputs; Low's own range ends lower.
    const PopupTargetRecord& target = PopupTarget.gain;
    // Until a gain box has been opened there is no target, and the general output maximum serves
    // as the limit.
    const int top = target.value ? model::ScaleOf(kGain.coding, target.value.field().channel)->top
                                 : model::kOutputGainMax;
    if (p > top) {
        // Without the blocker, setValue would enter this handler again. As no signal arrives, p is
        // corrected by hand for the label and the store. If the top were 100, a bar pulled to 110
        // would jump back to 100 and 100 would be stored.
        const QSignalBlocker quiet(rztrckbr_gain);
        rztrckbr_gain->setValue(top);
        p = top;
    }
    albl1->setText(GainText(p));
    // The label follows the bar in any case, but nothing is stored or queued without a target.
    if (target.value) {
        target.value.store(p);
        QueueEdit(target.blockNo);
    }
}

void TForm1::btn_op0_delayClick(QObject* sender) {
    const int a = OutputOf(sender);
    if (a >= 0)
        OpenDelayPopup(btn_op_delay[static_cast<std::size_t>(a)], OutputChannel(a), a);
}

void TForm1::btn_in0_delayClick(QObject*) {
    // The main channel has no output number, so -1 is recorded in its place.
    OpenDelayPopup(btn_in0_delay, model::Main, -1);
}

void TForm1::OpenDelayPopup(QPushButton* button, int channel, int output) {
    grpbx_gain->hide();
    grpbx_limit->hide();
    // The main delay button is not in btn_op_delay and is reset separately, so that only the
    // button of the open box ends up yellow.
    SetButtonColour(btn_in0_delay, QColor::fromRgb(kBtnNormal));
    for (QPushButton* b : btn_op_delay)
        SetButtonColour(b, QColor::fromRgb(kBtnNormal));
    SetButtonColour(button, QColor::fromRgb(kClYellow));
    PlacePopup(grpbx_delay, button);
    const int blockNo = model::StripBlock(channel);
    // As with the gain, the target is set before setValue, whose change handler writes to it. A
    // code outside the bar's range is clamped by the slider, and if that moves the bar, the
    // clamped value is stored back.
    PopupTarget.delay = {model::ValueRef(GroupImage, {&kDelay, channel}), blockNo, output};
    rztrckbr_delay->setValue(PopupTarget.delay.value.code());
    grpbx_delay->setFocus(Qt::OtherFocusReason);
}

void TForm1::rztrckbr_delayChange() {
    const MergeableEdit run(*this);
    const int p = rztrckbr_delay->value();
    albl2->setText(QString::fromStdString(model::GeneralText(model::StripDelayMs(p))) +
                   QStringLiteral(" ms"));
    // The reference tests false until a delay box has been opened, and then only the label
    // changes.
    if (const model::ValueRef& v = PopupTarget.delay.value) {
        v.store(p);
        QueueEdit(PopupTarget.delay.blockNo);
    }
}

void TForm1::btn_op0_limClick(QObject* sender) {
    const int a = OutputOf(sender);
    if (a < 0)
        return;
    grpbx_gain->hide();
    grpbx_delay->hide();
    for (QPushButton* b : btn_op_lim)
        SetButtonColour(b, QColor::fromRgb(kBtnNormal));
    QPushButton* button = btn_op_lim[static_cast<std::size_t>(a)];
    SetButtonColour(button, QColor::fromRgb(kClYellow));
    PlacePopup(grpbx_limit, button);
    const int blockNo = model::LimiterBlock(OutputChannel(a));
    // The target names the threshold, but StoreChoice takes only the channel and block from it, so
    // one target serves the three lists.
    PopupTarget.limit = {model::ValueRef(GroupImage, {&kThreshold, OutputChannel(a)}), blockNo, a};
    const model::Limiter limiter = model::ReadLimiter(GroupImage, OutputChannel(a));
    // Selecting the stored codes does not emit activated, so opening this box queues nothing,
    // whereas opening the gain or delay box can.
    SelectCode(cbb_lim_thr, limiter.threshold);
    SelectCode(cbb_lim_att, limiter.attack);
    SelectCode(cbb_lim_rel, limiter.release);
    grpbx_limit->setFocus(Qt::OtherFocusReason);
}

namespace {

// The block to queue, or -1 when the list stored nothing. The target is the threshold; the
// other lists write their field of the same limiter.
int StoreChoice(model::GroupImage& image, const PopupTargetRecord& target,
                const model::ParamField& field, const QComboBox* list) {
    // An empty list, or one with nothing selected, has index -1, which must not reach the image as
    // a code.
    if (!target.value || list->currentIndex() < 0)
        return -1;
    // The position in the list is itself the stored code, so the order of the entries must match
    // the codes.
    model::WriteCode(image, {&field, target.value.field().channel}, list->currentIndex());
    return target.blockNo;
}

} // namespace

void TForm1::cbb_lim_thrChange() {
    // The test is for b >= 0 rather than for non-zero, so a block numbered 0 would still be
    // queued.
    if (const int b = StoreChoice(GroupImage, PopupTarget.limit, kThreshold, cbb_lim_thr); b >= 0)
        QueueEdit(b);
}
void TForm1::cbb_lim_attChange() {
    if (const int b = StoreChoice(GroupImage, PopupTarget.limit, kAttack, cbb_lim_att); b >= 0)
        QueueEdit(b);
}
void TForm1::cbb_lim_relChange() {
    if (const int b = StoreChoice(GroupImage, PopupTarget.limit, kRelease, cbb_lim_rel); b >= 0)
        QueueEdit(b);
}

void TForm1::rztrckbr_ingainChange() {
    const MergeableEdit run(*this);
    HidePopups();
    const int p = rztrckbr_ingain->value();
    lbl28->setText(GainText(p));
    const int blockNo = model::StripBlock(model::Main);
    // This bar always edits the main channel, so it needs no pop-up target and writes straight to
    // the image.
    model::WriteCode(GroupImage, {&kGain, model::Main}, p);
    QueueEdit(blockNo);
}

void TForm1::rztrckbrClick(QObject* sender) {
    if (!sender)
        return;
    // HidePopups and the close handlers compare this name with a bar's object name to decide
    // whether the wheel belongs to the bar being hidden.
    ActiveField.ActiveFieldName = sender->objectName();
    Set_OpenMouseWheel(0, 0);
}

void TForm1::rztrckbrExit(QObject*) {
    CloseMouseWheel();
    for (QPushButton* b : btn_op_gain)
        SetButtonColour(b, QColor::fromRgb(kBtnNormal));
}

void TForm1::grpbx_gainExit() {
    // Only the highlight is cleared. The box stays on screen until a close button or another
    // handler hides it.
    for (QPushButton* b : btn_op_gain)
        SetButtonColour(b, QColor::fromRgb(kBtnNormal));
}

void TForm1::grpbx_delayExit() {
    SetButtonColour(btn_in0_delay, QColor::fromRgb(kBtnNormal));
    for (QPushButton* b : btn_op_delay)
        SetButtonColour(b, QColor::fromRgb(kBtnNormal));
}

void TForm1::grpbx_limitExit() {
    for (QPushButton* b : btn_op_lim)
        SetButtonColour(b, QColor::fromRgb(kBtnNormal));
}

// A hidden box's track bar takes no more wheel notches.
void TForm1::btn_grpbx_gain_closeClick() {
    grpbx_gain->hide();
    // The wheel is closed only if the gain bar holds it, so a field that has become active since
    // keeps its wheel.
    if (ActiveField.ActiveFieldName == rztrckbr_gain->objectName())
        CloseMouseWheel();
}

void TForm1::btn2Click() {
    grpbx_delay->hide();
    if (ActiveField.ActiveFieldName == rztrckbr_delay->objectName())
        CloseMouseWheel();
}

void TForm1::btn3Click() {
    // The limiter box holds lists and no track bar, so there is no wheel to release.
    grpbx_limit->hide();
}
