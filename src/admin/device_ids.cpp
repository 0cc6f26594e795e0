// Device ids on the bus: the full and the quick search with their boxes, the id to talk
// to, giving the connected device a new id, and broadcast mode.
#include "app/main_window.h"
#include "app/units_controller.h"

#include "admin/search_text.h"
#include "model/system_data.h"
#include "protocol/addressing.h"

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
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
    connect(Session, &session::DeviceSession::searchProbed, this,
            [this](int portsDone, int probe, int ports, int ids) {
                rzgrpbx_searchID->move(kSearchBoxPlace);
                rzgrpbx_searchID->show();
                rzgrpbx_searchID->raise();
                rzprgrsbr_searchid->setValue(admin::SearchProgress(portsDone, probe, ports, ids));
            });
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

void TForm1::RunIdSearch(bool full, bool network) {
    if (full) {
        HidePopups();
        SearchCancelled = false;
    }
    if (Session->link().LinkOpen) {
        dialogs().message(this, QStringLiteral("please disconnect and try again."));
        return;
    }
    if (Link.UsbMode && Link.HidDeviceSlot != kNoHidSlot) {
        if (full)
            dialogs().message(this, QStringLiteral("Current connection is USB, not a 485."));
        return;
    }
    // Probes go to one id at a time; in broadcast mode a meter request would go elsewhere.
    if (Session->link().BroadcastMode || Session->busy())
        return; // another search or transfer is running
    // The port list as it stands now: the refresh of the list must not shift it meanwhile.
    // The start-up search leaves the serial device servers out: an offline gateway costs
    // nothing at start.
    std::vector<session::Port> listed;
    const int count = std::min(cbb_comport->count(), static_cast<int>(admin::kSearchPorts));
    for (int k = 0; k < count; ++k) {
        const int number = static_cast<std::size_t>(k) < Link.PortNumbers.size()
                               ? Link.PortNumbers[static_cast<std::size_t>(k)]
                               : 0;
        listed.push_back({cbb_comport->itemData(k).toString(), number});
    }
    const std::vector<session::Port> ports = session::SearchablePorts(listed, network);
    QStringList labels; // the item texts, which the result lines start with
    for (const session::Port& p : ports)
        labels << cbb_comport->itemText(cbb_comport->findData(p.location));
    const int n = static_cast<int>(ports.size());
    // The start-up search of a machine without a serial port has nothing to say.
    if (!full && n == 0)
        return;
    SearchRunning = true;
    if (full) {
        SearchHits.clear();
        grp1->setEnabled(false);
    }
    grp2->setEnabled(false);
    rzgrpbx5->setEnabled(false);
    SearchEnds.clear();

    const int ids = full ? protocol::kSearchFullIds : protocol::kSearchQuickIds;
    // The search runs inside this handler, as the user knows it: the window stays live
    // while the session probes port after port, and the results are shown when it ends.
    std::optional<std::vector<session::PortHits>> results;
    QEventLoop searching;
    const bool started = Session->search(
        ports, ids, [this] { return SearchCancelled; },
        [&](std::vector<session::PortHits> found) {
            results = std::move(found);
            searching.quit();
        });
    if (started && !results)
        searching.exec();
    for (const session::PortHits& found : results.value_or(std::vector<session::PortHits>{})) {
        SearchHits[found.location] |= found.ids;
        admin::PortSearched& end = SearchEnds[found.location];
        end.reached = found.reached;
        if (found.failure)
            end.openFailure = found.failure->toStdString();
        end.lostAfter = found.lostAfter;
        end.cancelledAfter = found.cancelledAfter;
        end.gateway = found.gateway;
    }
    if (results)
        UnitsView->searchFound(*results);

    QStringList lines{QString()};
    for (int k = 0; k < n; ++k) {
        const QString& at = ports[static_cast<std::size_t>(k)].location;
        // A search that could not start reached none of its ports.
        admin::PortSearched how;
        how.reached = false;
        if (const auto end = SearchEnds.find(at); end != SearchEnds.end())
            how = end->second;
        lines << QString::fromStdString(
            admin::SearchResultLine(labels[k].toStdString(), SearchHits[at], how));
    }
    mmo_s_result->setPlainText(lines.join(QLatin1Char('\n')));
    if (!full) {
        // The first id found, first port in list order, lowest id: the connection's choice,
        // on the port it was found on.
        for (int k = 0; k < n; ++k) {
            const admin::SearchRow& row = SearchHits[ports[static_cast<std::size_t>(k)].location];
            if (row.none())
                continue;
            for (int i = 0; i < ids; ++i) {
                if (row.test(static_cast<std::size_t>(i))) {
                    cbb_deviceid->setCurrentIndex(i);
                    break;
                }
            }
            const int item = cbb_comport->findData(ports[static_cast<std::size_t>(k)].location);
            if (item >= 0)
                cbb_comport->setCurrentIndex(item);
            break;
        }
    }
    rzgrpbx_searchID->hide();
    rzgrpbx_sch_result->move(kResultBoxPlace);
    rzgrpbx_sch_result->show();
    rzgrpbx_sch_result->raise();
    SearchCancelled = false;
    Session->setSelectedId(cbb_deviceid->currentIndex());
    Session->useSelectedId();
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
    Session->setSelectedId(cbb_deviceid->currentIndex());
    Session->useSelectedId();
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
    if (!Session->link().LinkOpen) {
        dialogs().message(this, QStringLiteral("Disconnect."));
        return;
    }
    if (Session->link().BroadcastMode || Session->busy())
        return;
    bool ok = false;
    const int id = edt22->text().toInt(&ok);
    if (!ok || id < model::SystemData::kMinDeviceId || id > model::SystemData::kMaxDeviceId) {
        edt22->setText(QString::number(Session->link().DeviceId + 1));
        dialogs().message(this, QStringLiteral("Please input %1~%2 number.")
                                    .arg(model::SystemData::kMinDeviceId)
                                    .arg(model::SystemData::kMaxDeviceId));
        return;
    }
    const auto hits = SearchHits.find(ConnectedPortLocation);
    if (id != Session->link().DeviceId + 1 && hits != SearchHits.end() &&
        hits->second.test(static_cast<std::size_t>(id - 1))) {
        dialogs().message(this,
                          QStringLiteral("Device id %1 is already in use on this port.").arg(id));
        return;
    }
    if (!dialogs().yesNo(this, QStringLiteral("Want to change device id?")))
        return;
    // The session keeps the change with the unit's own bytes until the block goes out; the
    // list follows then (the session says so).
    if (!WritesHeld)
        Session->changeDeviceWide(model::SystemData::kDeviceId, static_cast<std::uint8_t>(id));
}

// The change went nowhere: the lists show what the units hold.
void TForm1::OnUnitSilent(int userId) {
    SelectCode(cbb_TemperatureThr, SystemData().bytes[model::SystemData::kTemperatureThreshold]);
    dialogs().message(this,
                      QStringLiteral("Device %1 did not answer. Nothing was changed.").arg(userId));
}

void TForm1::EnableIdList() {
    cbb_deviceid->setEnabled(cbb_comport->isEnabled() && !Session->active());
}

void TForm1::OnUnitRefused(int userId, const QString& values) {
    // The list shows what the unit holds, not the choice that could not go out.
    if (const auto own = Session->unitData(userId - 1))
        SelectCode(cbb_TemperatureThr, own->bytes[model::SystemData::kTemperatureThreshold]);
    dialogs().message(this, QStringLiteral("Device %1 holds values this program cannot change "
                                           "safely (%2). Nothing was changed.")
                                .arg(userId)
                                .arg(values));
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
    if (Session->link().LinkOpen) {
        dialogs().message(this, QStringLiteral("Please disconnect."));
        return;
    }
    if (SearchRunning)
        return;
    if (!Session->link().BroadcastMode) {
        Session->setBroadcastMode(true);
        SetButtonColour(btn_broadcase, QColor::fromRgb(kClGreen));
        EnableUnicastControls(false);
    } else {
        Session->setSelectedId(cbb_deviceid->currentIndex());
        Session->setBroadcastMode(false);
        SetButtonColour(btn_broadcase, QColor::fromRgb(kBtnNormal));
        EnableUnicastControls(true);
    }
}
