#include "app/main_window.h"

#include "app/units_controller.h"

#include "app/caption_fonts.h"
#include "app/hid_side.h"
#include "app/pictures.h"
#include "app/warning_window.h"
#include "link/frame_trace.h"
#include "link/port_listing.h"
#include "model/defaults.h"
#include "session/device_session.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

void SetButtonColour(QPushButton* button, const QColor& colour) {
    // Every new palette is a new key of the style's pixmap cache: one that changes nothing
    // is not set, or each redraw of the curve would fill the cache with copies.
    if (button->palette().color(QPalette::Button) == colour)
        return;
    QPalette pal = button->palette();
    pal.setColor(QPalette::Button, colour);
    button->setPalette(pal);
}

QColor ButtonColour(const QPushButton* button) {
    return button->palette().color(QPalette::Button);
}

void SelectCode(QComboBox* list, int code) {
    list->setCurrentIndex(code >= 0 && code < list->count() ? code : -1);
}

QColor ButtonFace() {
    return QApplication::palette().color(QPalette::Button);
}

namespace {

// The designed fonts are Windows faces. Where a system lacks them, their metric twins keep
// the captions inside their controls; fontconfig alone would pick a much wider face.
void InstallFontSubstitutes() {
    static const bool done = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
        QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
        QFont::insertSubstitutions(QStringLiteral("Cambria"), {QStringLiteral("Liberation Serif"),
                                                               QStringLiteral("Times New Roman")});
        return true;
    }();
    (void)done;
}

// Whether the indexed image shows every pixel of the 32-bit one, compared row by row: no
// 32-bit copy is made for it.
bool SamePixels(const QImage& drawn, const QImage& indexed) {
    if (drawn.format() != QImage::Format_RGB32 || indexed.format() != QImage::Format_Indexed8 ||
        drawn.size() != indexed.size())
        return false;
    const QList<QRgb> colours = indexed.colorTable();
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* want = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        const uchar* index = indexed.constScanLine(y);
        for (int x = 0; x < drawn.width(); ++x)
            if (index[x] >= colours.size() || ((colours[index[x]] ^ want[x]) & 0xFFFFFFu) != 0)
                return false;
    }
    return true;
}

// The graph's background is a grid of four colours, kept for the whole run and laid under
// every redraw of the curve: as indexes into its colours it takes a quarter of the memory of
// 32-bit pixels (180 kB of 720), and the redraw expands it as it copies it (copyBackground).
// It is kept as drawn should it ever have more colours than an index holds.
QImage Indexed(const QImage& drawn) {
    QImage indexed =
        drawn.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    return SamePixels(drawn, indexed) ? indexed : drawn;
}

} // namespace

LinkData::LinkData(session::DeviceSession* session)
    : Session(session), Hid(std::make_unique<HidSide>()) {}

namespace {

// The window's session, made before the window's parts that reach into it. A reply awaited
// on its own gets as long as the watchdog gives any.
session::DeviceSession* NewSession(const Timing& timing) {
    session::Pacing pacing = timing.pacing;
    pacing.replyTimeout = pacing.watchdogTick * 13;
    return new session::DeviceSession(pacing, session::DeviceSession::Role::Window);
}

} // namespace
LinkData::~LinkData() = default;

TForm1::TForm1(std::unique_ptr<Dialogs> dialogs, Timing timing, StartOptions options)
    : LinkData(NewSession(timing)), ModelData(Session->image(), Session->writesHeldFlag()),
      Dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()), Timing_(timing),
      Options_(std::move(options)) {
    Session->setParent(this);
    InstallFontSubstitutes();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TQ710-PRM V3.7.7 U"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    Hid->devices = std::make_unique<transport::HidDevices>(Options_.hidBackend);
    connect(Hid->devices.get(), &transport::HidDevices::history, this, &TForm1::AddToHistory);
    connect(Hid->devices.get(), &transport::HidDevices::readError, this,
            [this](const QString& text, int code) { hidctlDeviceDataError(text, code); });
    UnitsView = new UnitsController(*this);
    CreateControls();
    CreateMenuAndDialogs();
    CreateTimers();
    // The warning window exists, hidden, from the start; it is only shown and closed.
    Form4 = new TForm4(this);
    Form4->hide();

    ConnectLinkHandlers();
    ConnectSessionHandlers();
    ConnectEditorHandlers();
    ConnectAdminHandlers();
    ConnectPresetHandlers();
    new WheelRouter(this);

    if (!Options_.trace.isEmpty() && !Session->trace().open(Options_.trace))
        qWarning("cannot write the trace file %s", qPrintable(Options_.trace));

    FormCreate();

    // The attached HID devices are reported as soon as the message loop runs, before the
    // start-up timer decides between USB and the serial search; then every change.
    QTimer::singleShot(0, this, &TForm1::hidctlPoll);
    if (Hid->devices->available())
        tmr_hidpoll->start();
}

// The HID reader stops before the window's controls go.
TForm1::~TForm1() {
    tmr_hidpoll->stop();
    Link.HidDevice = nullptr;
    Session->setHidDevice(nullptr);
    Session->closeLink();
    Hid->devices.reset();
}

void TForm1::CreateTimers() {
    const auto make = [this](const char* name, int interval, void (TForm1::*handler)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(interval);
        connect(t, &QTimer::timeout, this, handler);
        return t;
    };
    tmr_boot = make("tmr_boot", Timing_.boot, &TForm1::tmr_bootTimer);
    tmr_close_seach = make("tmr_close_seach", Timing_.closeSearch, &TForm1::tmr_close_seachTimer);
    tmr_reflashcomport =
        make("tmr_reflashcomport", Timing_.reflashComport, &TForm1::tmr_reflashcomportTimer);
    tmr_prgrsbr = make("tmr_prgrsbr", Timing_.progressBar, &TForm1::tmr_prgrsbrTimer);
    tmr_hidpoll = make("tmr_hidpoll", Timing_.hidPoll, &TForm1::hidctlPoll);
    // The port list is kept current from the start; everything else waits for its cause.
    tmr_reflashcomport->start();
}

void TForm1::CreatePictures() {
    HandleBitmaps = graph::MakeHandleBitmaps();
    for (std::size_t i = 0; i < HandleBitmaps.size(); ++i)
        img_EQBmp[i]->setPixmap(QPixmap::fromImage(HandleBitmaps[i]));
    ConnectedPicture = pictures::Connected();
    DisconnectedPicture = pictures::Disconnected();
    img_true->setPixmap(QPixmap::fromImage(ConnectedPicture));
    img_false->setPixmap(QPixmap::fromImage(DisconnectedPicture));
    BridgePictures = {pictures::StraightArrow(), pictures::ArrowFromAbove(),
                      pictures::ArrowFromBelow()};
    for (std::size_t i = 0; i < BridgePictures.size(); ++i)
        img_brg[i]->setPixmap(QPixmap::fromImage(BridgePictures[i]));

    img_connectstate->setPixmap(QPixmap::fromImage(DisconnectedPicture));
    rowPictures[0]->setPixmap(QPixmap::fromImage(pictures::MainInput()));
    for (std::size_t r = 1; r < rowPictures.size(); ++r)
        rowPictures[r]->setPixmap(QPixmap::fromImage(BridgePictures[0]));
    for (QLabel* bar : rowBars)
        bar->setPixmap(QPixmap::fromImage(pictures::RowBar(bar->width())));
}

void TForm1::FormCreate() {
    ChangeAllComponentFont();
    // Cancel's caption is Chinese in the window's Arial: its font is final only now.
    btn_searchid->setFont(captions::CaptionFont(btn_searchid->font(), btn_searchid->text()));

    ReadSerialPortList(cbb_comport);
    cbb_comport->setCurrentIndex(cbb_comport->count() - 1);
    if (cbb_comport->count() > 0)
        FillPortNumbers();

    // The designed form is far larger; the fixed size shows the four main groups below the
    // menu bar and nothing else.
    constexpr int kClientWidth = 741;
    constexpr int kClientHeight = 688;
    setFixedSize(kClientWidth, menuBar()->sizeHint().height() + kClientHeight);

    Geometry = graph::Geometry::Make(720, 250);
    // The background as drawn becomes the first picture, rather than a copy of it.
    QImage drawn = graph::EqBackGroundDraw(Geometry);
    GraphBackground = Indexed(drawn);
    GraphPicture = std::move(drawn);
    img_eqbackground->setPixmap(QPixmap::fromImage(GraphPicture));

    CreatePictures();

    WheelOpen = false;
    ActiveField.ActiveFieldName.clear();
    WheelMin = 0;
    WheelMax = 0;
    CurrentChannel = 0;
    GraphDragging = false;

    SearchCancelled = false;
    model::Init_value(GroupImage);

    WritesHeld = true;
    UpdataToComponent();
    EditClock.start();
    ResetEditHistory();

    tmr_boot->start();
}

void TForm1::Delay(int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // A nested loop keeps timers, replies and input running for the whole wait; it is
    // re-entered should the timer end it a fraction early, so the wait is never short.
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer t;
    t.setTimerType(Qt::PreciseTimer);
    t.setSingleShot(true);
    QObject::connect(&t, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (qint64 left = ms; left > 0; left = ms - clock.elapsed()) {
        t.start(static_cast<int>(left));
        loop.exec();
    }
}

void TForm1::tmr_bootTimer() {
    tmr_boot->stop();
    // The quick search, on the serial ports only.
    if (Link.HidDevice == nullptr)
        RunIdSearch(false, false);
    tmr_close_seach->start();
}

void TForm1::tmr_close_seachTimer() {
    tmr_close_seach->stop();
    if (!rzgrpbx_sch_result->isHidden())
        btn_s_closeClick();
}

void TForm1::ReadSerialPortList(QComboBox* list) {
    transport::PortListing listing;
    listing.systemPorts = Options_.systemPorts;
    listing.given = Options_.extraPorts;
    listing.remembered = NetworkPorts;
    listing.demo = Options_.demoPort;
    list->clear();
    for (const transport::ConnectablePort& p : transport::ListConnectable(listing)) {
        list->addItem(p.text, p.location);
        // The whole location, which the narrow box cuts off: a gateway's port is at its end.
        list->setItemData(list->count() - 1, p.systemPath.isEmpty() ? p.location : p.systemPath,
                          Qt::ToolTipRole);
    }
    // The open list is as wide as its longest item; the box itself keeps its place and size.
    // Measured by the text, which the list's font decides before it is ever shown.
    QAbstractItemView* view = list->view();
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(list->itemText(i)));
    const QStyle* style = view->style();
    const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) +
                        2 * view->frameWidth() + 4;
    const int scrollBar = list->count() > list->maxVisibleItems()
                              ? style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view)
                              : 0;
    view->setMinimumWidth(widest > 0 ? widest + margins + scrollBar : 0);
}
