/*
 * Runs the Units window: a table of units by bus and id, filled by a search, by hand or from a
 * site file, and written back to one. Changes to the table, the link or the window's visibility
 * end in repoll, which hands the session the units to poll; the session's unitPolled signal brings
 * their status back into the table. The window is built at first need, so code that must not
 * create it tests window_ first. Ids count from 1 here and from 0 in the session.
 */
#include "app/units_controller.h"

#include "app/file_bytes.h"
#include "app/main_window.h"
#include "link/port_store.h"
#include "model/system_data.h"
#include "site/site_file.h"
#include "units/units_window.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>

#include <algorithm>

namespace {

// The highest id a unit can be polled, opened or saved with; a row above it can still stand in the
// table.
constexpr int kMaxId = model::SystemData::kMaxDeviceId;

// These texts are where the user's choices are stored: under a changed key the value saved before
// would no longer be found.
const QString kShownKey = QStringLiteral("units/shown");
const QString kGeometryKey = QStringLiteral("units/geometry");
const QString kSplitterKey = QStringLiteral("units/splitter");
const QString kLastSiteKey = QStringLiteral("units/lastSite");
const QString kOpenAtStartKey = QStringLiteral("units/openLastSiteAtStart");

const FileDialogSetup kSiteOpen{QStringLiteral("dlgOpen_site"),
                                FileDialogSetup::Open,
                                QStringLiteral("tq710site"),
                                QString(),
                                QStringLiteral("Site files (*.tq710site)|*.tq710site"),
                                false,
                                false,
                                true,
                                QStringLiteral("site"),
                                QString()};
const FileDialogSetup kSiteSave{QStringLiteral("dlgSave_site"),
                                FileDialogSetup::Save,
                                QStringLiteral("tq710site"),
                                QStringLiteral("site"),
                                QStringLiteral("Site files (*.tq710site)|*.tq710site"),
                                true,
                                false,
                                true,
                                QStringLiteral("site"),
                                QString()};
const FileDialogSetup kEventsSave{QStringLiteral("dlgSave_events"),
                                  FileDialogSetup::Save,
                                  QStringLiteral("csv"),
                                  QStringLiteral("health-events"),
                                  QStringLiteral("CSV files (*.csv)|*.csv"),
                                  true,
                                  false,
                                  true,
                                  QStringLiteral("health-events"),
                                  QString()};

// A unit whose id the units cannot take: a search probes one id beyond the last.
const std::string kNotAddressable = "cannot be addressed: ids are 1-250";

} // namespace

// The site starts out empty instead of null, so units found or added by hand can be saved before
// any site has been opened.
UnitsController::UnitsController(TForm1& form)
    : QObject(&form), form_(form), site_(std::make_unique<site::Site>()) {}

// The session may have gone already (it goes with the window, before this): the Units window
// hidden as it goes asks nothing of it.
UnitsController::~UnitsController() {
    if (window_)
        window_->removeEventFilter(this);
}

// Builds the window on the first call but does not show it, so a search or a site opened at start
// can fill the table unseen.
units::UnitsWindow& UnitsController::window() {
    if (!window_)
        build();
    return *window_;
}

bool UnitsController::shown() const {
    return window_ && window_->isVisible();
}

// Runs once, as window() calls it only while window_ is empty; a second run would connect the
// session's signals twice.
void UnitsController::build() {
    window_ = std::make_unique<units::UnitsWindow>();
    units::UnitsWindow* w = window_.get();
    // The polls run while the window is shown, and only then.
    w->installEventFilter(this);
    connect(w, &units::UnitsWindow::unitAddRequested, this, &UnitsController::addUnit);
    connect(w, &units::UnitsWindow::removeRequested, this, &UnitsController::removeUnit);
    connect(w, &units::UnitsWindow::openRequested, this, &UnitsController::openUnit);
    connect(&w->units(), &units::UnitsModel::nameEdited, this, &UnitsController::renameUnit);
    connect(w, &units::UnitsWindow::siteOpenRequested, this, &UnitsController::askOpenSite);
    connect(w, &units::UnitsWindow::siteSaveRequested, this, [this] { askSaveSite(false); });
    connect(w, &units::UnitsWindow::siteSaveAsRequested, this, [this] { askSaveSite(true); });
    connect(w, &units::UnitsWindow::csvExportRequested, this, &UnitsController::exportCsv);
    connect(w, &units::UnitsWindow::copyRequested, this, &UnitsController::askCopy);
    connect(w, &units::UnitsWindow::checkRequested, this, &UnitsController::askCheck);
    connect(w, &units::UnitsWindow::setReferenceRequested, this, &UnitsController::setReference);
    // Whether the last site opens again at start is the user's choice, in the Site menu.
    for (QAction* a : w->menuBar()->actions()) {
        // The ampersand that marks a menu's shortcut is removed before the comparison, so "&Site"
        // matches as well as "Site".
        if (!a->menu() || QString(a->text()).remove(QLatin1Char('&')) != QStringLiteral("Site"))
            continue;
        a->menu()->addSeparator();
        openAtStart_ = a->menu()->addAction(QStringLiteral("Open This Site at Start"));
        openAtStart_->setObjectName(QStringLiteral("OpenSiteAtStart1"));
        openAtStart_->setCheckable(true);
        // Set before toggled is connected, so that reading the stored choice does not write it
        // straight back.
        openAtStart_->setChecked(
            transport::ProgramSettings().value(kOpenAtStartKey, false).toBool());
        connect(openAtStart_, &QAction::toggled, this,
                [](bool on) { transport::ProgramSettings().setValue(kOpenAtStartKey, on); });
    }
    // A poll's answer updates the unit's row, and only an answer that carries events adds to the
    // health log, stamped with the time of its arrival here.
    connect(form_.Session, &session::DeviceSession::unitPolled, this,
            [this](const model::UnitStatus& s, const std::vector<model::HealthEvent>& events) {
                if (!window_)
                    return;
                window_->units().setStatus(s);
                if (!events.empty())
                    window_->healthLog().add(s, events, std::chrono::system_clock::now());
            });
    // A unit that was given a new id moves the mark of the edited unit, and the poll list is made
    // again.
    connect(form_.Session, &session::DeviceSession::deviceIdChanged, this,
            &UnitsController::linkChanged);
    const QSettings settings = transport::ProgramSettings();
    // With nothing stored yet both values are empty, and the restores leave the window as it was
    // built.
    w->restoreGeometry(settings.value(kGeometryKey).toByteArray());
    w->splitter()->restoreState(settings.value(kSplitterKey).toByteArray());
}

bool UnitsController::eventFilter(QObject* watched, QEvent* event) {
    // By the time either event arrives isVisible has its new value, so repoll fills the list on
    // Show and empties it on Hide. The event is then passed on, not swallowed.
    if (window_ && watched == window_.get() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        repoll();
    return QObject::eventFilter(watched, event);
}

void UnitsController::show() {
    units::UnitsWindow& w = window();
    // Brings the edited mark up to date before the table is seen. For a window still hidden its
    // repoll hands over no units; the Show event that follows does.
    linkChanged();
    w.show();
    w.raise();
    w.activateWindow();
}

void UnitsController::restore() {
    // From here on windowClosing may store the window's state. A form closed without restore
    // having run leaves the settings of the last run as they are.
    remembered_ = true;
    QSettings settings = transport::ProgramSettings();
    const QString last = settings.value(kLastSiteKey).toString();
    // A site moved or deleted since is no longer the last one.
    if (settings.value(kOpenAtStartKey, false).toBool() && !last.isEmpty() && QFile::exists(last))
        openSite(last);
    // Independent of the site: one opened above fills the table even if the window stays hidden.
    if (settings.value(kShownKey, false).toBool())
        show();
}

void UnitsController::windowClosing() {
    if (remembered_) {
        QSettings settings = transport::ProgramSettings();
        // Has to be read before the close below, after which shown() would be false every time.
        settings.setValue(kShownKey, shown());
        if (window_) {
            settings.setValue(kGeometryKey, window_->saveGeometry());
            settings.setValue(kSplitterKey, window_->splitter()->saveState());
        }
    }
    // Closing hides the window, and its Hide event makes repoll hand the session an empty list.
    if (window_)
        window_->close();
}

// The bus a unit added by hand is listed on: the connected one while a link is open, otherwise
// that of the port chosen in the list. Empty over USB or with no port chosen.
QString UnitsController::currentBus() const {
    if (form_.Session->link().LinkOpen)
        return connectedBus();
    if (const std::optional<session::Port> port = form_.ChosenPort())
        return port->location;
    return {};
}

// The link's bus: the port connected, none over USB, which reaches one unit.
QString UnitsController::connectedBus() const {
    // Empty stands for "no bus to poll" and covers both a closed link and USB, so callers need a
    // single test.
    const session::LinkState& link = form_.Session->link();
    if (!link.LinkOpen || link.DeviceLink == session::TransportKind::Usb)
        return {};
    return form_.ConnectedPortLocation;
}

// The units listed on the connected bus are polled while the window is shown; the edited one
// is the pump's own.
void UnitsController::repoll() {
    // The list is made anew and replaces the previous one each time; an empty one ends the
    // polling. shown() is true only once the window is built, so window_ can be used inside the
    // condition.
    std::vector<model::UnitIdentity> polled;
    if (shown() && !connectedBus().isEmpty()) {
        const std::string bus = connectedBus().toStdString();
        for (const model::UnitStatus& s : window_->units().statuses())
            if (s.bus == bus && s.id >= 1 && s.id <= kMaxId)
                polled.push_back({s.id, s.bus, s.name});
    }
    form_.Session->setPolledUnits(polled);
}

// Works out again what depends on the link: whether the window counts as connected, which row is
// the edited one, and the polls. Does nothing before the window is built; show() calls it later.
void UnitsController::linkChanged() {
    if (!window_)
        return;
    const session::LinkState& link = form_.Session->link();
    window_->setLinkOpen(link.LinkOpen && !connectedBus().isEmpty());
    // The link's DeviceId counts from 0 and the table from 1, so DeviceId 4 marks the row of unit
    // 5. In broadcast mode no single unit is edited, and no row is marked.
    if (!link.BroadcastMode && !connectedBus().isEmpty())
        window_->units().setEdited(std::make_pair(connectedBus(), link.DeviceId + 1));
    else
        window_->units().setEdited(std::nullopt);
    repoll();
}

// Each bit set in a port's ids is a unit that answered: bit 0 is listed as id 1, bit 4 as id 5.
// The bit at kMaxId gives kMaxId + 1, which is listed with the text that it cannot be addressed,
// and which repoll leaves out.
void UnitsController::searchFound(const std::vector<session::PortHits>& found) {
    units::UnitsWindow& w = window();
    for (const session::PortHits& port : found)
        for (int wire = 0; wire < static_cast<int>(port.ids.size()); ++wire)
            if (port.ids.test(static_cast<std::size_t>(wire)))
                w.units().add({wire + 1, port.location.toStdString(),
                               wire + 1 > kMaxId ? kNotAddressable : std::string()});
    repoll();
}

void UnitsController::addUnit(int id) {
    const QString bus = currentBus();
    // Also the case while connected over USB, where the link has no bus to list a unit on.
    if (bus.isEmpty()) {
        form_.dialogs().message(&window(), QStringLiteral("Choose a port first: a unit is "
                                                          "listed on the bus of a port."));
        return;
    }
    window().units().add({id, bus.toStdString(), {}});
    repoll();
}

void UnitsController::removeUnit(const QString& bus, int id) {
    window().units().remove(bus, id);
    repoll();
}

void UnitsController::renameUnit(const QString&, int, const QString&) {
    // The polls carry the name from now on.
    repoll();
}

// A double-click or Enter: the unit's id chosen in the id list, and its settings read when
// it is on the connected bus, before any edit goes to it.
void UnitsController::openUnit(const QString& bus, int id) {
    QWidget* parent = &window();
    // The table can hold such a row after a search, so the id is checked before it is turned into
    // an index or a wire id.
    if (id < 1 || id > kMaxId) {
        form_.dialogs().message(parent, QStringLiteral("Id %1 cannot be addressed: give the unit "
                                                       "an id from 1 to %2 first.")
                                            .arg(id)
                                            .arg(kMaxId));
        return;
    }
    const session::LinkState& link = form_.Session->link();
    // The port list is searched by location, its items' data. A bus that is not in the list leaves
    // the port as chosen, while the id is still selected: unit 5 is index 4.
    if (!link.LinkOpen) {
        // Not connected: the lists show the unit; Connect reads it.
        const int port = form_.cbb_comport->findData(bus);
        if (port >= 0)
            form_.cbb_comport->setCurrentIndex(port);
        form_.cbb_deviceid->setCurrentIndex(id - 1);
        form_.raise();
        form_.activateWindow();
        return;
    }
    // Over USB connectedBus() is empty, so a unit listed on any port ends here too.
    if (bus != connectedBus()) {
        form_.dialogs().message(parent, QStringLiteral("Unit %1 is on %2. Disconnect first to "
                                                       "open a unit of another bus.")
                                            .arg(id)
                                            .arg(bus));
        return;
    }
    if (link.BroadcastMode) {
        form_.dialogs().message(parent, QStringLiteral("Broadcast mode addresses every unit. "
                                                       "Turn it off to open one."));
        return;
    }
    form_.raise();
    form_.activateWindow();
    // The unit is the edited one already: its window comes to the front and nothing is read again.
    if (id - 1 == link.DeviceId)
        return;
    if (!form_.Session->openUnit(id - 1))
        form_.dialogs().message(parent, QStringLiteral("The unit is busy with a transfer. Open "
                                                       "unit %1 once it has ended.")
                                            .arg(id));
}

// Reads the whole file before anything changes: on a failure the site, its path and the table stay
// as they were, and false is returned. On success the table's units are replaced, not added to.
bool UnitsController::openSite(const QString& path) {
    const site::SiteReading reading = site::ReadSiteFile(path.toStdString());
    if (!reading.site) {
        QStringList problems;
        for (const site::SiteProblem& p : reading.problems)
            problems << QString::fromStdString(site::ProblemText(p));
        // The window may not be built yet when a site is opened at start; the main window is then
        // the message's parent.
        form_.dialogs().message(
            window_ ? static_cast<QWidget*>(window_.get()) : &form_,
            QStringLiteral("%1 was not opened:\n%2").arg(path, problems.join(QLatin1Char('\n'))));
        return false;
    }
    *site_ = *reading.site;
    sitePath_ = path;
    transport::ProgramSettings().setValue(kLastSiteKey, path);
    std::vector<model::UnitStatus> listed;
    for (const site::Unit& u : site_->units) {
        // The file ties a unit to its bus by name, while the table and the polls go by location. A
        // bus "Stage" at "COM3" lists its units on "COM3"; a name without an entry among the buses
        // is taken as the location itself.
        const auto bus = std::find_if(site_->buses.begin(), site_->buses.end(),
                                      [&](const site::Bus& b) { return b.name == u.bus; });
        listed.push_back(
            model::UnseenStatus({u.id, bus != site_->buses.end() ? bus->location : u.bus, u.name}));
    }
    window().units().setUnits(std::move(listed));
    window().setWindowFilePath(path);
    // The new rows need the edited mark and the poll list worked out again.
    linkChanged();
    return true;
}

// The units listed, each on its bus as the site names it; a bus the site does not have yet is
// named by its location. Notes come from the site; units that cannot be addressed stay out.
site::Site UnitsController::siteOfTable() const {
    // Uses window_ directly, so the window has to exist; the save requests that lead here are
    // signals of that window.
    site::Site out;
    out.buses = site_->buses;
    for (const model::UnitStatus& s : window_->units().statuses()) {
        if (s.id < 1 || s.id > kMaxId)
            continue;
        // The way back from openSite: a row on "COM3" is written under "Stage" if the site has
        // that bus. A row on an unknown "COM7" adds a bus with "COM7" as both name and location,
        // which later rows on it then find.
        auto bus = std::find_if(out.buses.begin(), out.buses.end(),
                                [&](const site::Bus& b) { return b.location == s.bus; });
        if (bus == out.buses.end()) {
            out.buses.push_back({s.bus, s.bus});
            // push_back may move the vector's storage, so the iterator is taken afresh.
            bus = out.buses.end() - 1;
        }
        site::Unit u{bus->name, s.id, s.name, {}, {}};
        // Matched by bus name and id, not by the unit's own name: a renamed unit keeps its notes
        // and reference, and one under a new id starts without them.
        for (const site::Unit& before : site_->units)
            if (before.bus == u.bus && before.id == u.id) {
                u.notes = before.notes;
                u.reference = before.reference;
            }
        out.units.push_back(std::move(u));
    }
    // A bus left without units stays: it is the site's.
    return out;
}

bool UnitsController::saveSite(const QString& path) {
    const site::Site site = siteOfTable();
    // A value returned is the reason for the failure. The site in memory, its path and the
    // remembered last site change only after the file has been written.
    if (const std::optional<std::string> failure = site::SaveSiteFile(path.toStdString(), site)) {
        form_.dialogs().message(
            &window(),
            QStringLiteral("%1 was not saved: %2").arg(path, QString::fromStdString(*failure)));
        return false;
    }
    *site_ = site;
    // The next plain Save goes to this path without asking.
    sitePath_ = path;
    transport::ProgramSettings().setValue(kLastSiteKey, path);
    window().setWindowFilePath(path);
    return true;
}

void UnitsController::askOpenSite() {
    if (const std::optional<QString> path = form_.ChooseFile(kSiteOpen, &window()))
        openSite(*path);
}

void UnitsController::askSaveSite(bool as) {
    // Save As asks for a file each time, and so does Save as long as no site has been opened or
    // saved.
    if (!as && !sitePath_.isEmpty()) {
        saveSite(sitePath_);
        return;
    }
    if (const std::optional<QString> path = form_.ChooseFile(kSiteSave, &window()))
        saveSite(*path);
}

void UnitsController::exportCsv() {
    // No path means the dialog was cancelled, and nothing is written or reported.
    const std::optional<QString> path = form_.ChooseFile(kEventsSave, &window());
    if (!path)
        return;
    if (!WriteFileBytes(*path, window().healthLog().csv()))
        form_.dialogs().message(&window(), QStringLiteral("%1 was not written.").arg(*path));
}
