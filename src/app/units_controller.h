#pragma once

#include "session/device_session.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class TForm1;

namespace site {
struct Site;
struct Unit;
} // namespace site
namespace units {
class CopyDialog;
struct CopyChoice;
class UnitsWindow;
} // namespace units

// The Units window's controller: it fills the window's table from the id search, a site file
// and the user's own entries, keeps the session polling the listed units of the connected bus
// while the window is shown (and only then), tells the table and the event list what the polls
// told, and opens a unit in the main window. The window itself only shows and asks.
class UnitsController : public QObject {
    Q_OBJECT
public:
    explicit UnitsController(TForm1& form);
    ~UnitsController() override;

    // Made on first use.
    units::UnitsWindow& window();
    bool shown() const;
    // View > Units.
    void show();
    // At start: the window shown and the last site opened again, as the user left them.
    void restore();
    // The main window goes: the Units window with it, remembered for the next run when the
    // program restored it at its start.
    void windowClosing();

    // Every id a search found, port by port; an id beyond the last the units take is listed
    // as one the bus cannot address.
    void searchFound(const std::vector<session::PortHits>& found);
    // Reads a site file and lists its units in place of those listed; a file with problems
    // is refused, naming them, and nothing changes.
    bool openSite(const QString& path);
    // Writes the units listed, with the site's buses and notes, to a site file.
    bool saveSite(const QString& path);
    const QString& sitePath() const { return sitePath_; }
    // Connect, Disconnect, another unit edited: the polls and the edited unit's mark follow.
    void linkChanged();
    // The bus a unit added by hand or found goes on: the connected port, else the one chosen.
    QString currentBus() const;

    // Copy to units… and Check against reference: the dialog, made on first use.
    units::CopyDialog& copyDialog();
    // Whether a copy or a check runs.
    bool copying() const { return copying_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QString connectedBus() const;
    void repoll();
    void addUnit(int id);
    void removeUnit(const QString& bus, int id);
    void openUnit(const QString& bus, int id);
    void renameUnit(const QString& bus, int id, const QString& name);
    void askOpenSite();
    void askSaveSite(bool as);
    void exportCsv();
    site::Site siteOfTable() const;

    // ---- copies and checks (app/units_copy.cpp) -----------------------------------------
    // One run of the session's copy, and what the dialog says of it.
    struct CopyRun {
        session::CopyJob job;
        bool check = false;
        bool fromFile = false;
        QString header;
    };
    void askCopy();
    void askCheck();
    void chooseCopyFile();
    void startCopy(const units::CopyChoice& choice, bool dryRun);
    void startCheck(const units::CopyChoice& choice);
    void runNext();
    void copyEnded(const CopyRun& run, const session::Result<session::CopyReport>& result);
    void setReference();
    // The edited unit's user id, when a link is open to one unit of a bus.
    std::optional<int> editedUnit() const;
    // The unit's entry in the site kept, matched by its bus's location and id.
    const site::Unit* siteUnit(const QString& bus, int id) const;
    QString unitName(const QString& bus, int id) const;

    TForm1& form_;
    std::unique_ptr<units::UnitsWindow> window_;
    QAction* openAtStart_ = nullptr;
    std::unique_ptr<site::Site> site_; // as last opened or saved
    QString sitePath_;
    bool remembered_ = false; // the program's run, not a test's: the window is remembered
    QPointer<units::CopyDialog> copyDialog_;
    std::optional<model::GroupImage> fileSource_; // the one-group file chosen as the source
    QString fileSourceName_;
    std::vector<CopyRun> runs_; // a check's runs still to go, one a reference
    QString report_;            // of the runs so far
    bool copying_ = false;
    bool cancelled_ = false;
    bool copyBegun_ = false; // the session's copy has told a step: it runs, not queued
};
