// The Units window's copies: the working group (or sections of it) of the edited unit or of a
// one-group file copied to the selected units, a dry run first if the user likes, and the
// check of units against the references their site keeps. The session does the copying; this
// asks the user, hands the job over and shows what each target got to.
#include "app/file_bytes.h"
#include "app/main_window.h"
#include "app/units_controller.h"
#include "presets/preset_file.h"
#include "protocol/frame.h"
#include "protocol/reply_frame.h"
#include "site/site_file.h"
#include "units/copy_dialog.h"
#include "units/units_window.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <string>

namespace {

// Highest id a target may have, counted as the user sees it, from 1. Both startCopy and startCheck
// test against it before an id is turned into its wire form, id - 1.
constexpr int kMaxId = model::SystemData::kMaxDeviceId;

const QString kNothingStored =
    QStringLiteral("Nothing was stored into a preset slot: only the working groups changed.");

// What a target was (or would be) written: "the whole group", "high.eq1–eq3", as the fields
// are named.
QString BlocksText(const session::CopyTarget& t) {
    // A whole-group write is named as such and the list of blocks is not looked at.
    if (t.wholeGroup)
        return QStringLiteral("the whole group");
    return QString::fromStdString(model::BlocksText(t.blocks));
}

// Where a target is, or what became of it. A dry run (and a check) tells what would be
// written instead of "verified".
QString StateText(const session::CopyTarget& t, bool dryRun, bool check) {
    // A target still under way has no result yet, so the name of its step is all that is told; the
    // reason in t.why is added only once the target is done.
    if (t.step != session::CopyStep::Done)
        return QString::fromLatin1(session::CopyStepName(t.step));
    QString text;
    // Only these two results are reworded for a dry run, since nothing was written that could be
    // verified. Every other result keeps the session's own name, dry run or not.
    if (dryRun &&
        (t.result == session::CopyResult::Verified || t.result == session::CopyResult::Differs)) {
        // Example: one differing field gives "1 field differs · would write high.eq1", three give
        // "3 fields differ · would write ...": the "s" moves from the noun to the verb.
        if (t.result == session::CopyResult::Verified)
            text = check ? QStringLiteral("matches its reference")
                         : QStringLiteral("holds it already");
        else
            text = QStringLiteral("%1 %2 differ%3 · would write %4")
                       .arg(t.differences.size())
                       .arg(t.differences.size() == 1 ? QStringLiteral("field")
                                                      : QStringLiteral("fields"))
                       .arg(t.differences.size() == 1 ? QStringLiteral("s") : QString())
                       .arg(BlocksText(t));
    } else {
        text = QString::fromLatin1(session::CopyResultName(t.result));
        if (t.rewritten && t.result == session::CopyResult::Verified)
            text.append(QStringLiteral(" (written twice)"));
    }
    if (!t.why.isEmpty())
        text.append(QStringLiteral(": ")).append(t.why);
    return text;
}

// The detail under a target's state: one line a differing field, then the bridge if it was left
// alone. The dialog's row and the written report both take their lines from here, so they agree.
QStringList DifferenceLines(const session::CopyTarget& t) {
    QStringList lines;
    for (const model::FieldDifference& d : t.differences)
        lines << QString::fromStdString(d.text());
    if (t.bridgeLeftAlone)
        lines << QStringLiteral("bridge left alone: ") +
                     QString::fromStdString(t.bridgeLeftAlone->text());
    return lines;
}

// Empty for an outcome that needs no sentence of its own; copyEnded then leaves the line out of
// the report.
QString EndText(session::Outcome ended) {
    switch (ended) {
    case session::Outcome::Cancelled:
        return QStringLiteral("Cancelled before its end.");
    case session::Outcome::PortLost:
        return QStringLiteral("The link was lost before its end.");
    case session::Outcome::Ended:
        return QStringLiteral("Connect or Disconnect ended it.");
    default:
        return {};
    }
}

// Wire ids count from 0 and the user's ids from 1, so the wire ids 0 and 4 read "1, 5".
QString IdsText(const std::vector<std::uint8_t>& wireIds) {
    QStringList ids;
    for (std::uint8_t w : wireIds)
        ids << QString::number(w + 1);
    return ids.join(QStringLiteral(", "));
}

// A group as the record of a one-group file: the reply frame that would carry it.
std::string RecordOfGroup(std::uint8_t wireId, const model::GroupImage& group) {
    // The record is cut from a frame built here as if the unit had replied with its group.
    // startCheck goes the other way, with presets::RecordGroup, when it takes the stored reference
    // as its source.
    const std::vector<std::uint8_t> frame =
        protocol::BuildReplyFrame(wireId, 0, protocol::CmdGroup, 0, group.bytes);
    return presets::RecordOfFrame(frame);
}

} // namespace

units::CopyDialog& UnitsController::copyDialog() {
    // The pointer is a QPointer, so it reads null again once the dialog is destroyed; the next
    // call then makes a new dialog and connects it afresh.
    if (!copyDialog_) {
        copyDialog_ = new units::CopyDialog(&window());
        units::CopyDialog* d = copyDialog_;
        connect(d, &units::CopyDialog::fileRequested, this, &UnitsController::chooseCopyFile);
        // One signal serves both modes, a check being a dry run against references. The mode can
        // be trusted here because askCopy and askCheck do not change it while a copy runs.
        connect(d, &units::CopyDialog::dryRunRequested, this, [this](const units::CopyChoice& c) {
            if (copyDialog_->mode() == units::CopyDialog::Mode::Check)
                startCheck(c);
            else
                startCopy(c, true);
        });
        connect(d, &units::CopyDialog::copyRequested, this,
                [this](const units::CopyChoice& c) { startCopy(c, false); });
        connect(d, &units::CopyDialog::cancelRequested, this, [this] {
            if (!copying_)
                return;
            // The flag and the emptied queue work together: copyEnded sees the flag when the
            // current run ends, and with no runs left runNext closes the whole job. A check of
            // three references cancelled in its first run never starts the other two.
            cancelled_ = true;
            runs_.clear();
            // A copy still waiting for its turn hears it as it begins: the session's cancel
            // now would stop the operation before it, which is none of the copy's.
            if (copyBegun_)
                form_.Session->cancel();
        });
    }
    return *copyDialog_;
}

std::optional<int> UnitsController::editedUnit() const {
    // No edited unit is told in broadcast mode either, because then no single unit is addressed.
    // The link's DeviceId counts from 0, hence the + 1 below.
    const session::LinkState& link = form_.Session->link();
    if (!link.LinkOpen || link.BroadcastMode || connectedBus().isEmpty())
        return std::nullopt;
    return link.DeviceId + 1;
}

QString UnitsController::unitName(const QString& bus, int id) const {
    // The member is tested rather than window() called, which would make the window just to look
    // up a name. A unit not listed gives an empty name.
    if (window_)
        for (const model::UnitStatus& s : window_->units().statuses())
            if (s.id == id && QString::fromStdString(s.bus) == bus)
                return QString::fromStdString(s.name);
    return {};
}

// The result points into site_->units, so it holds only until the site is replaced, as
// setReference does; use it at once and don't keep it. Null means that the site has no such unit
// on that bus.
const site::Unit* UnitsController::siteUnit(const QString& bus, int id) const {
    const std::string location = bus.toStdString();
    for (const site::Unit& u : site_->units) {
        if (u.id != id)
            continue;
        // A site's unit names its bus by the bus's name, while the table goes by location, so the
        // name is translated first. A name without an entry among the buses is itself compared as
        // the location.
        const auto b = std::find_if(site_->buses.begin(), site_->buses.end(),
                                    [&](const site::Bus& x) { return x.name == u.bus; });
        if ((b != site_->buses.end() ? b->location : u.bus) == location)
            return &u;
    }
    return nullptr;
}

void UnitsController::askCopy() {
    units::CopyDialog& d = copyDialog();
    // While a copy runs the dialog is only brought to the front: its mode and source must stay
    // those of the run it is showing.
    if (!copying_) {
        d.setMode(units::CopyDialog::Mode::Copy);
        const std::optional<int> edited = editedUnit();
        QString text;
        if (edited) {
            text = QStringLiteral("unit %1").arg(*edited);
            const QString name = unitName(connectedBus(), *edited);
            if (!name.isEmpty())
                text.append(QStringLiteral(", ")).append(name);
        }
        d.setEditedUnit(text);
        // Without a file held as source the dialog must not go on naming one, since startCopy
        // would refuse it.
        if (!fileSource_)
            d.setFile({});
    }
    d.show();
    d.raise();
    d.activateWindow();
}

void UnitsController::askCheck() {
    units::CopyDialog& d = copyDialog();
    if (!copying_)
        d.setMode(units::CopyDialog::Mode::Check);
    d.show();
    d.raise();
    d.activateWindow();
}

// The file is read and judged as it is chosen: a file that cannot be the source is refused
// with its reason, and stays no source, before anything is sent.
void UnitsController::chooseCopyFile() {
    units::CopyDialog& d = copyDialog();
    const std::optional<QString> path = form_.ChooseFile(form_.dlgOpen_onegrp, &d);
    // Leaving the file dialog without a choice keeps the file chosen earlier, unlike a refused
    // file, which drops it.
    if (!path)
        return;
    const QString name = QFileInfo(*path).fileName();
    const auto refuse = [&](const QString& why) {
        fileSource_.reset();
        d.setFile({});
        form_.dialogs().message(&d, QStringLiteral("%1 cannot be the source: %2").arg(name, why));
    };
    const std::optional<std::string> bytes = ReadFileBytes(*path, presets::kMaxFileBytes);
    if (!bytes) {
        refuse(QStringLiteral("it could not be read."));
        return;
    }
    const presets::OneGroupFile file = presets::ReadOneGroupFile(*bytes);
    if (file.status == presets::ReadStatus::Good) {
        model::GroupImage group;
        group.bytes = presets::RecordGroup(file.record);
        fileSource_ = group;
        fileSourceName_ = name;
        d.setFile(name);
        return;
    }
    // The file is tried as an all-groups file only to give a more useful reason; it is refused in
    // any case.
    if (presets::ReadAllGroupsFile(*bytes).status == presets::ReadStatus::Good)
        refuse(QStringLiteral("it holds twenty stored groups (an all-groups file); choose a "
                              "one-group file (*.datdsp)."));
    else if (file.status == presets::ReadStatus::Empty)
        refuse(QStringLiteral("it is empty."));
    else
        refuse(QStringLiteral("the file is damaged: it holds no group record."));
}

// Everything is checked while the run is still a local object, and the rows, report and queue are
// touched only after the last check. A refusal therefore leaves the dialog's earlier results as
// they were.
void UnitsController::startCopy(const units::CopyChoice& choice, bool dryRun) {
    units::CopyDialog& d = copyDialog();
    if (copying_)
        return;
    const auto refuse = [&](const QString& text) { form_.dialogs().message(&d, text); };
    const QString bus = connectedBus();
    if (!form_.Session->link().LinkOpen || bus.isEmpty()) {
        refuse(QStringLiteral("Connect to the units' bus first."));
        return;
    }
    if (form_.Session->link().BroadcastMode) {
        refuse(QStringLiteral("Broadcast mode addresses every unit. Turn it off to copy to the "
                              "units one by one."));
        return;
    }
    if (!choice.scope.whole && choice.scope.sections.empty()) {
        refuse(QStringLiteral("Tick the sections to copy, or copy the whole working group."));
        return;
    }
    const std::vector<std::pair<QString, int>> selected = window().selectedUnits();
    if (selected.empty()) {
        refuse(QStringLiteral("Select the units to copy to in the Units window first."));
        return;
    }
    CopyRun run;
    run.fromFile = choice.fromFile;
    // One unsuitable unit refuses the whole copy instead of being skipped, so the user never gets
    // a copy to fewer units than were selected.
    for (const auto& [at, id] : selected) {
        if (at != bus) {
            refuse(QStringLiteral("Unit %1 is on %2, not on the connected bus %3: only units of "
                                  "the connected bus can be copied to.")
                       .arg(id)
                       .arg(at, bus));
            return;
        }
        // Must come before the cast below: id 0 would become -1 and wrap to wire id 255.
        if (id < 1 || id > kMaxId) {
            refuse(QStringLiteral("Id %1 cannot be addressed: ids are 1-%2.").arg(id).arg(kMaxId));
            return;
        }
        run.job.targets.push_back(static_cast<std::uint8_t>(id - 1));
    }
    QString source;
    if (choice.fromFile) {
        if (!fileSource_) {
            refuse(QStringLiteral("Choose the one-group file to copy from first."));
            return;
        }
        run.job.source = *fileSource_;
        source = QStringLiteral("the file %1").arg(fileSourceName_);
    } else {
        const int edited = form_.Session->link().DeviceId + 1;
        // The targets hold wire ids, so the edited unit's id is taken back by 1 to compare. A copy
        // from a file skips this test, and there the edited unit may be a target; copyEnded then
        // has it read again.
        if (std::find(run.job.targets.begin(), run.job.targets.end(), edited - 1) !=
            run.job.targets.end()) {
            refuse(QStringLiteral("Unit %1 is the source: it cannot be a target too. Leave it "
                                  "out of the selection, or copy from a file.")
                       .arg(edited));
            return;
        }
        // The source is the image the main window holds, so it can't be taken while that image is
        // still being filled from the unit.
        if (form_.WritesHeld) {
            refuse(QStringLiteral("Unit %1's settings are still being read: copy once they "
                                  "are shown.")
                       .arg(edited));
            return;
        }
        // The working group as the main window shows it, edits not yet sent included.
        run.job.source = form_.GroupImage;
        source = QStringLiteral("unit %1").arg(edited);
    }
    run.job.scope = choice.scope;
    run.job.dryRun = dryRun;
    run.job.oneAtATime = choice.oneAtATime;
    // Reads, for example, "Dry run of a copy of ... from unit 3 to units 1, 5." The four texts go
    // in by a single arg call, so a percent sign in a file's name is not taken for a place marker.
    run.header = QStringLiteral("%1 of %2 from %3 to units %4.")
                     .arg(dryRun ? QStringLiteral("Dry run of a copy") : QStringLiteral("Copy"),
                          QString::fromStdString(model::ScopeText(choice.scope)), source,
                          IdsText(run.job.targets));

    // Each target has its row before the run starts; the session's steps then update it by the
    // user's id.
    std::vector<units::CopyRow> rows;
    for (std::uint8_t w : run.job.targets)
        rows.push_back({w + 1, unitName(bus, w + 1), QStringLiteral("waiting"), {}});
    d.setRows(rows);
    // copyEnded appends to the report, so the text of the job before has to go first.
    report_.clear();
    runs_ = {std::move(run)};
    runNext();
}

// The units asked (the selected ones, else every one listed) against the references the site
// keeps for them: one dry run a reference, those alike together.
void UnitsController::startCheck(const units::CopyChoice& choice) {
    units::CopyDialog& d = copyDialog();
    if (copying_)
        return;
    const QString bus = connectedBus();
    if (!form_.Session->link().LinkOpen || bus.isEmpty() || form_.Session->link().BroadcastMode) {
        form_.dialogs().message(&d, QStringLiteral("Connect to the units' bus first, one unit "
                                                   "addressed (no broadcast mode)."));
        return;
    }
    if (!choice.scope.whole && choice.scope.sections.empty()) {
        form_.dialogs().message(
            &d, QStringLiteral("Tick the sections to check, or check the whole working group."));
        return;
    }
    std::vector<std::pair<QString, int>> asked = window().selectedUnits();
    // With nothing selected every listed unit is asked, those of other buses included; they are
    // sorted out below with a reason each.
    if (asked.empty())
        for (const model::UnitStatus& s : window().units().statuses())
            asked.emplace_back(QString::fromStdString(s.bus), s.id);
    std::vector<units::CopyRow> rows;
    QStringList untold;
    // Keyed by the reference record itself, so units with equal references share a run. If units 1
    // and 3 keep A and unit 2 keeps B, there are two runs, with wire ids 0 and 2 in one and 1 in
    // the other. The runs go in the order of the records, not of the ids.
    std::map<std::string, CopyRun> byReference;
    for (const auto& [at, id] : asked) {
        units::CopyRow row{id, unitName(at, id), {}, {}};
        const site::Unit* entry = siteUnit(at, id);
        // The first reason that applies is the one told, and the order matters: the entry may be
        // null and is looked into only after that test, and the record is judged only when there
        // is one.
        if (at != bus)
            row.state = QStringLiteral("not on the connected bus");
        else if (id < 1 || id > kMaxId)
            row.state = QStringLiteral("cannot be addressed");
        else if (!entry || entry->reference.empty())
            row.state = QStringLiteral("no reference");
        else if (!presets::IsRecord(entry->reference))
            row.state = QStringLiteral("its reference is damaged");
        // Unlike in startCopy, a unit that can't be asked doesn't stop the others: it gets its row
        // and a line in the report, but no run.
        if (!row.state.isEmpty()) {
            untold << QStringLiteral("Unit %1: %2").arg(id).arg(row.state);
            rows.push_back(row);
            continue;
        }
        row.state = QStringLiteral("waiting");
        rows.push_back(row);
        CopyRun& run = byReference[entry->reference];
        // An empty target list means the run was just made by the map, so it is filled in once;
        // later units with the same reference only add their id.
        if (run.job.targets.empty()) {
            run.check = true;
            run.job.source.bytes = presets::RecordGroup(entry->reference);
            run.job.scope = choice.scope;
            run.job.dryRun = true;
        }
        run.job.targets.push_back(static_cast<std::uint8_t>(id - 1));
    }
    d.setRows(rows);
    report_ = QStringLiteral("Check of %1 against the references of the site.\n")
                  .arg(QString::fromStdString(model::ScopeText(choice.scope)));
    for (const QString& line : untold)
        report_.append(line).append(QLatin1Char('\n'));
    runs_.clear();
    for (auto& [reference, run] : byReference) {
        // The header is made from the targets before the run is moved into the queue.
        run.header = QStringLiteral("Units %1:").arg(IdsText(run.job.targets));
        runs_.push_back(std::move(run));
    }
    // The report is shown directly, since no run starts and copying_ was never set.
    if (runs_.empty()) {
        d.setReport(report_ + QStringLiteral("No unit asked has a reference to check against."));
        return;
    }
    runNext();
}

// Starts the next run in the queue, or closes the job when there is none. copyEnded calls it again
// after each run, so the runs go one after another, and copying_ stays true between them and keeps
// a second job from starting.
void UnitsController::runNext() {
    units::CopyDialog& d = copyDialog();
    if (runs_.empty()) {
        copying_ = false;
        d.setRunning(false);
        d.setReport(report_.trimmed());
        return;
    }
    // Taken out as a copy, so runs_ holds only what is still to go, and the end callback keeps its
    // own run whatever Cancel does to the queue.
    const CopyRun run = runs_.front();
    runs_.erase(runs_.begin());
    copying_ = true;
    // Both flags belong to one run and start afresh with it, which is why copyEnded must act on
    // cancelled_ before it comes back here.
    cancelled_ = false;
    copyBegun_ = false;
    d.setRunning(true);
    d.setReport({});
    // The session may call back after the controller is gone; the guarded pointer then reads null
    // and both callbacks do nothing.
    const QPointer<UnitsController> self(this);
    const bool dryRun = run.job.dryRun;
    const bool check = run.check;
    form_.Session->copyToUnits(
        run.job,
        [self, dryRun, check](const session::CopyTarget& t) {
            if (!self || !self->copyDialog_)
                return;
            // Cancel pressed while the copy still waited for its turn is said to the session
            // at the copy's first step.
            self->copyBegun_ = true;
            if (self->cancelled_)
                self->form_.Session->cancel();
            const QString bus = self->connectedBus();
            self->copyDialog_->updateRow({t.wireId + 1, self->unitName(bus, t.wireId + 1),
                                          StateText(t, dryRun, check), DifferenceLines(t)});
        },
        [self, run](const session::Result<session::CopyReport>& result) {
            if (self)
                self->copyEnded(run, result);
        });
}

void UnitsController::copyEnded(const CopyRun& run,
                                const session::Result<session::CopyReport>& result) {
    units::CopyDialog& d = copyDialog();
    const QString bus = connectedBus();
    report_.append(run.header).append(QLatin1Char('\n'));
    // A failed result carries no report, so the targets are taken from the job and each row is set
    // to "not started".
    if (!result.ok()) {
        const QString why = result.failure.what.isEmpty()
                                ? QStringLiteral("the source could not be read")
                                : result.failure.what;
        report_.append(QStringLiteral("Nothing was written: %1.\n").arg(why));
        for (std::uint8_t w : run.job.targets)
            d.updateRow({w + 1, unitName(bus, w + 1), QStringLiteral("not started"), {}});
    } else {
        const session::CopyReport& report = *result.value;
        for (const session::CopyTarget& t : report.targets) {
            const QString state = StateText(t, run.job.dryRun, run.check);
            const QStringList lines = DifferenceLines(t);
            d.updateRow({t.wireId + 1, unitName(bus, t.wireId + 1), state, lines});
            report_.append(QStringLiteral("Unit %1: %2").arg(t.wireId + 1).arg(state));
            // The blocks are named only if something was really sent to the unit, so one that
            // needed no write isn't said to have been written.
            if (!run.job.dryRun && t.writes > 0)
                report_.append(QStringLiteral(" (wrote %1)").arg(BlocksText(t)));
            report_.append(QLatin1Char('\n'));
            for (const QString& line : lines)
                report_.append(QStringLiteral("  ")).append(line).append(QLatin1Char('\n'));
        }
        const QString end = EndText(report.ended);
        if (!end.isEmpty())
            report_.append(end).append(QLatin1Char('\n'));
        // A copy closes with the note on preset slots and a dry run with its own; a check gets
        // neither, its heading having said what it is.
        if (!run.job.dryRun)
            report_.append(kNothingStored).append(QLatin1Char('\n'));
        else if (!run.check)
            report_.append(QStringLiteral("A dry run: nothing was written.\n"));
        // A file copied to the edited unit among others: the main window reads it again.
        const std::optional<int> edited = editedUnit();
        // Only a file's copy can have the edited unit among its targets, as startCopy refuses it
        // when it is the source. The main window would otherwise go on showing the settings from
        // before the copy.
        if (!run.job.dryRun && run.fromFile && edited &&
            std::find(run.job.targets.begin(), run.job.targets.end(), *edited - 1) !=
                run.job.targets.end())
            form_.Session->openUnit(*edited - 1);
    }
    // Has to come before runNext, which resets the flag: a cancelled check goes on to no further
    // reference, and the report so far is shown.
    if (cancelled_)
        runs_.clear();
    runNext();
}

// The edited unit's working group as shown becomes the reference its site keeps for it;
// saving the site keeps it in the file.
void UnitsController::setReference() {
    const std::optional<int> edited = editedUnit();
    if (!edited) {
        form_.dialogs().message(&window(), QStringLiteral("Connect to a unit first: its working "
                                                          "group becomes its reference."));
        return;
    }
    // The same guard as in startCopy: a half-read image must not become the reference.
    if (form_.WritesHeld) {
        form_.dialogs().message(&window(), QStringLiteral("Unit %1's settings are still being "
                                                          "read: set its reference once they "
                                                          "are shown.")
                                               .arg(*edited));
        return;
    }
    const QString bus = connectedBus();
    // The unit goes into the table before the site is made from it, because the loop below only
    // sets a reference on units the site lists and adds none.
    window().units().add({*edited, bus.toStdString(), {}});
    site::Site s = siteOfTable();
    for (site::Unit& u : s.units) {
        const auto b = std::find_if(s.buses.begin(), s.buses.end(),
                                    [&](const site::Bus& x) { return x.name == u.bus; });
        // Matched by location, as in siteUnit, since the same id may occur on several buses.
        if (u.id == *edited && b != s.buses.end() && b->location == bus.toStdString())
            u.reference = RecordOfGroup(static_cast<std::uint8_t>(*edited - 1), form_.GroupImage);
    }
    *site_ = std::move(s);
    repoll();
    form_.dialogs().message(&window(), QStringLiteral("Unit %1's working group is its reference "
                                                      "now. Save the site to keep it.")
                                           .arg(*edited));
}
