// Preset files on the PC and the bulk transfers behind them: the working group to and from
// a one-group file, the twenty stored groups to and from an all-groups file.
#include "app/main_window.h"

#include "presets/preset_file.h"

#include <QFile>
#include <QFrame>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSaveFile>
#include <QTimer>

namespace {

const QString kDamaged = QStringLiteral("File damaged.");
const QString kNotOpened = QStringLiteral("File could not be opened.");
const QString kNotSaved = QStringLiteral("File could not be saved.");
const QString kTransferFailed = QStringLiteral("Transfer failed. No file was written.");

// At most one byte beyond the limit is read: enough for the reader to refuse the file.
std::optional<std::string> ReadFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(static_cast<qint64>(presets::kMaxFileBytes) + 1);
    return bytes.toStdString();
}

// All or nothing: a failed write leaves an earlier file of that name as it was.
bool WriteFileBytes(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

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
    const std::optional<QString> path = dialogs().openFile(this, def);
    if (!path)
        return std::nullopt;
    std::optional<std::string> bytes = ReadFileBytes(*path);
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
    tmr_apply20grp->stop();
    tmr_send20grp->stop();
    BulkGroupCount = 0;
    OneGroupSaveRequested = false;
    RecordList.clear();
    ShowRecordList();
    FinishTransfer();
}

void TForm1::PresetGroupArrived() {
    if (RunningTransfer != Transfer::None && RunningTransfer != Transfer::AllGroupsSave)
        FinishTransfer();
}

// ---- one group ------------------------------------------------------------------------

void TForm1::btn_save_onegrp2pcClick() {
    HidePopups();
    if (!Link.LinkOpen || Link.BroadcastMode || !BeginTransfer(Transfer::OneGroupSave))
        return;
    const LinkSession::Generation generation = Session.generation();
    tmr_pulseframe->stop();
    Delay(timing().groupReadDelay);
    if (!Session.stillCurrent(generation))
        return;
    // The watchdog keeps watching: the group is awaited.
    Link.WatchdogCount = 0;
    Send_Readcmd_tomcu(0, protocol::CmdGroup, 0);
    RecordList.clear();
    ShowRecordList();
    OneGroupSaveRequested = true;
}

void TForm1::OfferOneGroupSave(std::span<const std::uint8_t> frame) {
    // Nothing is awaited while the user picks a file; the reply's handler restarts both.
    tmr_disconnect->stop();
    tmr_pulseframe->stop();
    // The request is withdrawn first, so that no group, during the dialog or later (a
    // preset load, say), brings the dialog back, whether or not a file is picked.
    OneGroupSaveRequested = false;
    const std::optional<QString> path = dialogs().saveFile(this, dlgSave_onegrp2pc);
    if (!path)
        return;
    RecordList = {presets::RecordOfFrame(frame)};
    ShowRecordList();
    if (!WriteFileBytes(*path, presets::WriteOneGroupFile(RecordList.front())))
        dialogs().message(this, kNotSaved);
}

void TForm1::btn_load_onegrp2pcClick() {
    if (!Link.LinkOpen || Session.busy())
        return;
    const std::optional<std::string> bytes = PickPresetFile(dlgOpen_onegrp);
    if (!bytes)
        return;
    const presets::OneGroupFile file = presets::ReadOneGroupFile(*bytes);
    if (!Usable(dialogs(), this, file.status))
        return;
    RecordList = {file.record};
    ShowRecordList();
    // The link may have gone while the dialog was open.
    if (!Link.LinkOpen || !BeginTransfer(Transfer::OneGroupLoad))
        return;
    const LinkSession::Generation generation = Session.generation();
    tmr_pulseframe->stop();
    tmr_disconnect->stop();
    ShowTransferBar(true);

    const auto group = presets::RecordGroup(file.record);
    Send_GroupWrite_toMCU(protocol::CmdGroup, 0, group);
    Delay(timing().groupWriteWait);
    if (!Session.stillCurrent(generation))
        return;
    if (Link.BroadcastMode)
        Link.UseSelectedIdOnce = true;
    // The read-back is awaited under the watchdog; its reply restarts the pump.
    Link.WatchdogCount = 0;
    tmr_disconnect->start();
    Send_Readcmd_tomcu(0, protocol::CmdGroup, 0);
}

// ---- all twenty groups ----------------------------------------------------------------

void TForm1::btn_save_20grp2pcClick() {
    if (!Link.LinkOpen || Link.BroadcastMode || !BeginTransfer(Transfer::AllGroupsSave))
        return;
    HidePopups();
    tmr_pulseframe->stop();
    ShowTransferBar(false);
    RecordList.clear();
    ShowRecordList();
    BulkGroupCount = 0;
    Link.WatchdogCount = 0;
    tmr_apply20grp->start();
}

namespace {

bool IsGroupReplyFor(std::span<const std::uint8_t> frame, int group) {
    return frame.size() == protocol::kFrameOverhead + protocol::kGroupPayload &&
           frame[protocol::kOffIndex] == group &&
           protocol::DeclaredLength(frame) == protocol::kGroupPayload &&
           frame.back() == protocol::kEndByte;
}

} // namespace

// Nothing is written; the pump runs again and the user is told.
void TForm1::FailAllGroupsSave() {
    const LinkSession::Generation generation = Session.generation();
    tmr_apply20grp->stop();
    HideTransferBar();
    RecordList.clear();
    ShowRecordList();
    BulkGroupCount = 0;
    FinishTransfer();
    ResumeLink(generation);
    dialogs().message(this, kTransferFailed);
}

void TForm1::tmr_apply20grpTimer() {
    if (!Link.LinkOpen || RunningTransfer != Transfer::AllGroupsSave) {
        tmr_apply20grp->stop();
        return;
    }
    // Each group's reply is in before the next is asked for; one more tick after the
    // last request finds the last reply missing.
    if (static_cast<int>(RecordList.size()) != BulkGroupCount ||
        BulkGroupCount >= presets::kAllGroupsRecords) {
        FailAllGroupsSave();
        return;
    }
    Send_Readcmd_tomcu(static_cast<std::uint8_t>(BulkGroupCount + 1), protocol::CmdStoredGroup, 0);
    ++BulkGroupCount;
    rzprgrsbr_data_bar->setValue(5 * BulkGroupCount);
    if (BulkGroupCount == presets::kAllGroupsRecords)
        HideTransferBar();
}

void TForm1::Ack_Rw_20_Group_proc(std::span<const std::uint8_t> frame) {
    // Nobody asked for it, or the twenty are in and the save dialog is open.
    if (RunningTransfer != Transfer::AllGroupsSave ||
        static_cast<int>(RecordList.size()) == presets::kAllGroupsRecords)
        return;
    const int expected = static_cast<int>(RecordList.size()) + 1;
    if (expected > BulkGroupCount || !IsGroupReplyFor(frame, expected)) {
        FailAllGroupsSave(); // a stray or spoilt reply: the file would not be the device's
        return;
    }
    RecordList.push_back(presets::RecordOfFrame(frame));
    if (static_cast<int>(RecordList.size()) < presets::kAllGroupsRecords)
        return;

    const LinkSession::Generation generation = Session.generation();
    tmr_apply20grp->stop();
    HideTransferBar();
    tmr_pulseframe->stop();
    tmr_disconnect->stop();
    ShowRecordList();
    const std::optional<QString> path = dialogs().saveFile(this, dlgSave_20grp);
    const bool saved = !path || WriteFileBytes(*path, presets::WriteAllGroupsFile(RecordList));
    FinishTransfer();
    ResumeLink(generation);
    if (!saved)
        dialogs().message(this, kNotSaved);
}

void TForm1::btn_load_20grp2pcClick() {
    if (!Link.LinkOpen || Link.BroadcastMode || Session.busy())
        return;
    const std::optional<std::string> bytes = PickPresetFile(dlgOpen_20grp);
    if (!bytes)
        return;
    presets::AllGroupsFile file = presets::ReadAllGroupsFile(*bytes);
    if (!Usable(dialogs(), this, file.status))
        return;
    RecordList = std::move(file.records);
    ShowRecordList();
    if (!Link.LinkOpen || !BeginTransfer(Transfer::AllGroupsLoad))
        return;
    // Writes are not answered: neither the pump nor the watchdog runs until the read chain.
    tmr_pulseframe->stop();
    tmr_disconnect->stop();
    ShowTransferBar(false);
    BulkGroupCount = 0;
    tmr_send20grp->start();
}

void TForm1::tmr_send20grpTimer() {
    if (!Link.LinkOpen || RunningTransfer != Transfer::AllGroupsLoad) {
        tmr_send20grp->stop();
        return;
    }
    tmr_pulseframe->stop();
    rzprgrsbr_data_bar->setValue(5 * BulkGroupCount);
    // The count is tested before a record is taken: after the twentieth write comes the
    // read chain.
    if (BulkGroupCount >= presets::kAllGroupsRecords ||
        BulkGroupCount >= static_cast<int>(RecordList.size())) {
        const LinkSession::Generation generation = Session.generation();
        tmr_disconnect->stop();
        tmr_send20grp->stop();
        BulkGroupCount = 0;
        Delay(timing().namesReadDelay);
        if (!Session.stillCurrent(generation))
            return;
        Link.WatchdogCount = 0;
        tmr_disconnect->start();
        Send_Readcmd_tomcu(0, protocol::CmdPresetNames, 0);
        return; // the chain's group reply ends the operation
    }
    const auto group = presets::RecordGroup(RecordList[static_cast<std::size_t>(BulkGroupCount)]);
    ++BulkGroupCount;
    Send_GroupWrite_toMCU(protocol::CmdStoredGroup, static_cast<std::uint8_t>(BulkGroupCount),
                          group);
}
