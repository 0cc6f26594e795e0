// Preset files on the PC and the bulk transfers behind them: the working group to and from
// a one-group file, the twenty stored groups to and from an all-groups file.
#include "app/main_window.h"

#include "app/file_bytes.h"
#include "presets/preset_file.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

namespace {

const QString kDamaged = QStringLiteral("File damaged.");
const QString kNotOpened = QStringLiteral("File could not be opened.");
const QString kNotSaved = QStringLiteral("File could not be saved.");

// An empty file does nothing; a damaged one says so.
bool Usable(Dialogs& dialogs, QWidget* parent, presets::ReadStatus status) {
    if (status == presets::ReadStatus::Damaged)
        dialogs.message(parent, kDamaged);
    return status == presets::ReadStatus::Good;
}

} // namespace

// The record list is emptied, then the bytes of the file the user picks are read; nothing
// when the dialog is cancelled or the file cannot be read (which is said).
std::optional<std::string> TForm1::PickPresetFile(const FileDialogSetup& def) {
    RecordList.clear();
    ShowRecordList();
    const std::optional<QString> path = ChooseFile(def);
    if (!path)
        return std::nullopt;
    std::optional<std::string> bytes = ReadFileBytes(*path, presets::kMaxFileBytes);
    if (!bytes)
        dialogs().message(this, kNotOpened);
    return bytes;
}

void TForm1::ShowRecordList() {
    QStringList lines;
    for (std::string_view line : presets::RecordLines(RecordList))
        lines << QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    mmo_saveloaddata->setPlainText(lines.join(QLatin1Char('\n')));
}

void TForm1::EndPresetTransfers() {
    RecordList.clear();
    ShowRecordList();
}

// ---- one group ------------------------------------------------------------------------

void TForm1::btn_save_onegrp2pcClick() {
    HidePopups();
    if (!Session->link().LinkOpen || Session->link().BroadcastMode ||
        !Session->readWorkingGroupForFile())
        return;
    RecordList.clear();
    ShowRecordList();
}

// Offered once, for the group the operation read: no group during the dialog or later (a
// preset load, say) brings the dialog back, whether or not a file is picked.
void TForm1::OfferOneGroupSave(const protocol::GroupReply& group) {
    const std::optional<QString> path = ChooseFile(dlgSave_onegrp2pc);
    if (!path)
        return;
    RecordList = {presets::RecordOfFrame(group.record())};
    ShowRecordList();
    if (!WriteFileBytes(*path, presets::WriteOneGroupFile(RecordList.front())))
        dialogs().message(this, kNotSaved);
}

void TForm1::btn_load_onegrp2pcClick() {
    if (!Session->accepts())
        return;
    const std::optional<std::string> bytes = PickPresetFile(dlgOpen_onegrp);
    if (!bytes)
        return;
    const presets::OneGroupFile file = presets::ReadOneGroupFile(*bytes);
    if (!Usable(dialogs(), this, file.status))
        return;
    RecordList = {file.record};
    ShowRecordList();
    // Refused when the link went while the dialog was open.
    Session->writeWorkingGroupFromFile(presets::RecordGroup(file.record));
}

// ---- all twenty groups ----------------------------------------------------------------

void TForm1::btn_save_20grp2pcClick() {
    if (!Session->accepts() || Session->link().BroadcastMode)
        return;
    HidePopups();
    RecordList.clear();
    ShowRecordList();
    Session->readAllGroups();
}

// The session paces the twenty reads and writes.
void TForm1::tmr_apply20grpTimer() {
    Session->tmr_apply20grpTimer();
}

void TForm1::tmr_send20grpTimer() {
    Session->tmr_send20grpTimer();
}

void TForm1::Ack_Rw_20_Group_proc(const protocol::GroupReply& group) {
    RecordList.push_back(presets::RecordOfFrame(group.record()));
}

void TForm1::OfferAllGroupsSave(const std::vector<protocol::GroupReply>& groups) {
    // The file holds this transfer's replies alone, whatever else the list collected.
    RecordList.clear();
    for (const protocol::GroupReply& group : groups)
        RecordList.push_back(presets::RecordOfFrame(group.record()));
    ShowRecordList();
    const std::optional<QString> path = ChooseFile(dlgSave_20grp);
    if (path && !WriteFileBytes(*path, presets::WriteAllGroupsFile(RecordList)))
        dialogs().message(this, kNotSaved);
}

void TForm1::btn_load_20grp2pcClick() {
    if (!Session->accepts() || Session->link().BroadcastMode)
        return;
    const std::optional<std::string> bytes = PickPresetFile(dlgOpen_20grp);
    if (!bytes)
        return;
    presets::AllGroupsFile file = presets::ReadAllGroupsFile(*bytes);
    if (!Usable(dialogs(), this, file.status))
        return;
    RecordList = std::move(file.records);
    ShowRecordList();
    std::vector<std::array<std::uint8_t, model::kImageSize>> groups;
    for (const std::string& record : RecordList)
        groups.push_back(presets::RecordGroup(record));
    Session->writeAllGroups(groups);
}
