// Device ids on the bus: the full and the quick search with their boxes, the id to talk
// to, giving the connected device a new id, and broadcast mode.
#include "app/main_window.h"

#include "admin/search_text.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace {

const QPoint kSearchBoxPlace{224, 288};
const QPoint kResultBoxPlace{6, 411};

} // namespace

void TForm1::ConnectAdminHandlers() {
    connect(btn_s_close, &QPushButton::clicked, this, &TForm1::btn_s_closeClick);
    connect(btn5, &QToolButton::clicked, this, &TForm1::btn_s_closeClick);
    connect(btn41, &QPushButton::clicked, this, &TForm1::btn41Click);
    connect(btn42, &QPushButton::clicked, this, &TForm1::btn42Click);
    connect(btn_searchid, &QPushButton::clicked, this, &TForm1::btn_searchidClick);
    connect(cbb_deviceid, &QComboBox::activated, this, &TForm1::cbb_deviceidChange);
    connect(btn46, &QPushButton::clicked, this, &TForm1::btn46Click);
    connect(btn_broadcase, &QPushButton::clicked, this, &TForm1::btn_broadcaseClick);
    connect(btn_changetermthr, &QPushButton::clicked, this, &TForm1::btn_changetermthrClick);
    FieldHandlers id;
    id.keyPress = [this](QObject* s, QChar& key) { edt22KeyPress(s, key); };
    OnFieldEvents(edt22, id);

    connect(NoBTL1, &QAction::triggered, this, [this] { NoBTL1Click(NoBTL1); });
    connect(Lowmidbridge1, &QAction::triggered, this,
            [this] { Lowmidbridge1Click(Lowmidbridge1); });
    connect(highmidbridge1, &QAction::triggered, this,
            [this] { highmidbridge1Click(highmidbridge1); });
    connect(LowmidBTLhighlow1, &QAction::triggered, this,
            [this] { LowmidBTLhighlow1Click(LowmidBTLhighlow1); });
}

void TForm1::btn41Click() {
    RunIdSearch(true);
}

void TForm1::btn_quicksearchClick() {
    RunIdSearch(false);
}

void TForm1::RunIdSearch(bool full) {
    if (full) {
        HidePopups();
        SearchCancelled = false;
    }
    if (Link.LinkOpen) {
        dialogs().message(this, QStringLiteral("please disconnect and try again."));
        return;
    }
    if (Link.UsbMode && Link.HidDeviceSlot != kNoHidSlot) {
        if (full)
            dialogs().message(this, QStringLiteral("Current connection is USB, not a 485."));
        return;
    }
    // Probes go to one id at a time; in broadcast mode a meter request would go elsewhere.
    if (Link.BroadcastMode)
        return;
    const LinkSession::Busy busy = Session.tryBusy();
    if (!busy)
        return; // another search or transfer is running
    SearchRunning = true;
    // The probes go out on the serial ports, whatever is plugged in meanwhile.
    Link.DeviceLink = DeviceLinkKind::Serial;
    if (full) {
        for (admin::SearchRow& row : SearchHits)
            row.reset();
        grp1->setEnabled(false);
    }
    grp2->setEnabled(false);
    rzgrpbx5->setEnabled(false);
    for (auto& f : SearchFailures)
        f.reset();

    // The port list as it stands now: the refresh of the list must not shift it meanwhile.
    struct Port {
        QString location;
        int number;
        std::string label; // the item text, which the result line starts with
    };
    std::vector<Port> ports;
    const int n = std::min(cbb_comport->count(), static_cast<int>(admin::kSearchPorts));
    for (int k = 0; k < n; ++k) {
        const int number = static_cast<std::size_t>(k) < Link.PortNumbers.size()
                               ? Link.PortNumbers[static_cast<std::size_t>(k)]
                               : 0;
        ports.push_back(
            {cbb_comport->itemData(k).toString(), number, cbb_comport->itemText(k).toStdString()});
    }

    const int ids = full ? admin::kSearchFullIds : admin::kSearchQuickIds;
    for (int k = n - 1; k >= 0 && !SearchCancelled; --k) {
        const int portsDone = n - k;
        Delay(0);
        Link.PortNumber = ports[static_cast<std::size_t>(k)].number;
        if (Link.LinkOpen) {
            CloseSerialPort();
            Delay(timing().searchReopen);
        }
        PortLocation = ports[static_cast<std::size_t>(k)].location;
        OpenSerialPort();
        if (!Link.LinkOpen) {
            // Noted on its line; the other ports are searched all the same.
            Link.PortNumber = 0;
            SearchFailures[static_cast<std::size_t>(k)] = SerialOpenError().toStdString();
            continue;
        }
        StartReceiveWait();
        for (int i = 0; i < ids && !SearchCancelled; ++i) {
            Delay(0);
            if (SearchCancelled)
                break;
            MeterReplySeen = false;
            MeterReplyId = -1;
            RxBytes.clear();
            Encoder.TxFrameText.clear();
            Link.DeviceId = i;
            Send_Readcmd_tomcu(0, protocol::CmdMeter, 0);
            Delay(timing().searchProbe);
            // Only the id asked for: a late answer of the previous one is no hit.
            if (MeterReplySeen && MeterReplyId == i)
                SearchHits[static_cast<std::size_t>(k)].set(static_cast<std::size_t>(i));
            rzgrpbx_searchID->move(kSearchBoxPlace);
            rzgrpbx_searchID->show();
            rzgrpbx_searchID->raise();
            rzprgrsbr_searchid->setValue(admin::SearchProgress(portsDone, i, n, ids));
        }
    }

    QStringList lines{QString()};
    for (int k = 0; k < n; ++k) {
        lines << QString::fromStdString(admin::SearchResultLine(
            ports[static_cast<std::size_t>(k)].label, SearchHits[static_cast<std::size_t>(k)],
            SearchFailures[static_cast<std::size_t>(k)]));
    }
    mmo_s_result->setPlainText(lines.join(QLatin1Char('\n')));
    if (!full) {
        // The first id found, first port in list order, lowest id: the connection's choice.
        for (int k = 0; k < n; ++k) {
            const admin::SearchRow& row = SearchHits[static_cast<std::size_t>(k)];
            if (row.none())
                continue;
            for (int i = 0; i < ids; ++i) {
                if (row.test(static_cast<std::size_t>(i))) {
                    cbb_deviceid->setCurrentIndex(i);
                    break;
                }
            }
            break;
        }
    }
    rzgrpbx_searchID->hide();
    rzgrpbx_sch_result->move(kResultBoxPlace);
    rzgrpbx_sch_result->show();
    rzgrpbx_sch_result->raise();
    SearchCancelled = false;
    Link.PortNumber = -1;
    Delay(timing().searchClose);
    CloseSerialPort();
    Link.LinkOpen = false;
    Link.DeviceId = cbb_deviceid->currentIndex();
    SearchRunning = false;
    // The search is over whatever happened on its ports: the areas come back.
    grp1->setEnabled(true);
    grp2->setEnabled(true);
    rzgrpbx5->setEnabled(true);
}

void TForm1::btn_searchidClick() {
    SearchCancelled = true;
}

void TForm1::btn42Click() {
    HidePopups();
    rzgrpbx_sch_result->move(kResultBoxPlace);
    rzgrpbx_sch_result->show();
    rzgrpbx_sch_result->raise();
}

void TForm1::btn_s_closeClick() {
    rzgrpbx_sch_result->hide();
    // A search still running keeps its areas disabled until it ends.
    if (SearchRunning)
        return;
    grp1->setEnabled(true);
    grp2->setEnabled(true);
    rzgrpbx5->setEnabled(true);
}

void TForm1::cbb_deviceidChange() {
    // Broadcasting addresses every device; the list only picks who answers the reads.
    if (!Link.BroadcastMode)
        Link.DeviceId = cbb_deviceid->currentIndex();
}

void TForm1::edt22KeyPress(QObject*, QChar& key) {
    HidePopups();
    const char16_t c = key.unicode();
    if (c == 13) {
        key = QChar();
        btn46Click();
        return;
    }
    if (c != 8 && (c < u'0' || c > u'9'))
        key = QChar();
}

void TForm1::btn46Click() {
    HidePopups();
    if (!Link.LinkOpen) {
        dialogs().message(this, QStringLiteral("Disconnect."));
        return;
    }
    if (Link.BroadcastMode || Session.busy())
        return;
    bool ok = false;
    const int id = edt22->text().toInt(&ok);
    if (!ok || id <= 0 || id > 250) {
        edt22->setText(QString::number(Link.DeviceId + 1));
        dialogs().message(this, QStringLiteral("Please input 1~250 number."));
        return;
    }
    const int item = ConnectedPortItem;
    if (id != Link.DeviceId + 1 && item >= 0 &&
        static_cast<std::size_t>(item) < SearchHits.size() &&
        SearchHits[static_cast<std::size_t>(item)].test(static_cast<std::size_t>(id - 1))) {
        dialogs().message(this,
                          QStringLiteral("Device id %1 is already in use on this port.").arg(id));
        return;
    }
    if (!dialogs().yesNo(this, QStringLiteral("Want to change device id?")))
        return;
    SystemData.bytes[model::SystemData::kDeviceId] = static_cast<std::uint8_t>(id);
    // The list follows once the block has gone out (the sender moves it).
    PendingBlocks.queue(model::kSystemBlockUnit, WritesHeld);
}

// The controls that address one device: broadcast mode disables them.
void TForm1::EnableUnicastControls(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             rzgrpbx4, cbb_load2dev, btn_load2dev, btn41, btn42, btn_save_onegrp2pc,
             btn_save_20grp2pc, btn_load_20grp2pc, cbb_TemperatureThr, btn_changetermthr}) {
        w->setEnabled(enabled);
    }
}

void TForm1::btn_broadcaseClick() {
    if (Link.LinkOpen) {
        dialogs().message(this, QStringLiteral("Please disconnect."));
        return;
    }
    if (SearchRunning)
        return;
    if (!Link.BroadcastMode) {
        Link.DeviceId = protocol::kBroadcastId;
        Link.BroadcastMode = true;
        SetButtonColour(btn_broadcase, QColor::fromRgb(kClGreen));
        EnableUnicastControls(false);
    } else {
        Link.DeviceId = cbb_deviceid->currentIndex();
        Link.BroadcastMode = false;
        SetButtonColour(btn_broadcase, QColor::fromRgb(kBtnNormal));
        EnableUnicastControls(true);
    }
}

bool TForm1::SystemBlockWritable() const {
    const int id = SystemData.bytes[model::SystemData::kDeviceId];
    const int threshold = SystemData.bytes[model::SystemData::kTemperatureThreshold];
    return SystemDataArrived && !Link.BroadcastMode && id >= 1 && id <= 250 && threshold >= 0 &&
           threshold <= 30;
}
