// The window and its device session: the session's signals reach the window's handlers, and
// the window's senders are one call into the session.
#include "app/main_window.h"

#include <QComboBox>
#include <QProgressBar>

void TForm1::ConnectSessionHandlers() {
    session::DeviceSession* s = Session;
    // The watchdog waits out its close delay inside its handler, as Disconnect does.
    s->setCloseDelay([this](int ms) { Delay(ms); });
    // What the list shows is handed over on every change, by the user or by code.
    s->setSelectedId(cbb_deviceid->currentIndex());
    connect(cbb_deviceid, &QComboBox::currentIndexChanged, s,
            [s](int index) { s->setSelectedId(index); });

    connect(s, &session::DeviceSession::versionAccepted, this, &TForm1::Ack_Rcv_version_proc);
    connect(s, &session::DeviceSession::presetNamesArrived, this, &TForm1::Ack_R_20_Username_proc);
    // The window shows the device-wide data of the unit it talks to.
    connect(s, &session::DeviceSession::systemDataArrived, this,
            [this](int wireId, const model::SystemData& d) {
                SystemDataUnit = wireId;
                Ack_R_AllSysData_proc(d);
            });
    connect(s, &session::DeviceSession::groupArrived, this, &TForm1::Ack_RW_One_Group_proc);
    connect(s, &session::DeviceSession::storedGroupArrived, this, &TForm1::Ack_Rw_20_Group_proc);
    connect(s, &session::DeviceSession::meterArrived, this,
            [this](int, const protocol::MeterReading& m) { Ack_Meter_proc(m); });
    connect(s, &session::DeviceSession::groupForFile, this, &TForm1::OfferOneGroupSave);
    connect(s, &session::DeviceSession::allGroupsArrived, this, &TForm1::OfferAllGroupsSave);
    // A transfer collects its records from its own start, not from the press of its button:
    // one queued behind another would otherwise take the other's records too.
    connect(s, &session::DeviceSession::operationStarted, this, [this](session::Operation op) {
        if (op != session::Operation::AllGroupsSave)
            return;
        RecordList.clear();
        ShowRecordList();
    });
    // While an operation runs or waits, the unit it talks to stays the one it started with.
    connect(s, &session::DeviceSession::activityChanged, this, &TForm1::EnableIdList);
    connect(s, &session::DeviceSession::transferFailed, this, [this] {
        RecordList.clear();
        ShowRecordList();
        dialogs().message(this, QStringLiteral("Transfer failed. No file was written."));
    });
    connect(s, &session::DeviceSession::nameWritten, this,
            [this] { dialogs().message(this, QStringLiteral("Save success!!")); });
    connect(s, &session::DeviceSession::progressShown, this, &TForm1::ShowTransferBar);
    connect(s, &session::DeviceSession::progressValue, rzprgrsbr_data_bar, &QProgressBar::setValue);
    connect(s, &session::DeviceSession::progressHidden, this, &TForm1::HideTransferBar);
    connect(s, &session::DeviceSession::linkClosing, this, &TForm1::OnLinkClosing);
    connect(s, &session::DeviceSession::linkLost, this, &TForm1::OnLinkLost);
    connect(s, &session::DeviceSession::reconnectDue, this, &TForm1::tmr_hidreconnectTimer);
    connect(s, &session::DeviceSession::deviceIdChanged, this, [this](int wireId) {
        // The list follows once the block has gone out; the unit shown has its new id.
        if (wireId >= 0 && wireId < cbb_deviceid->count())
            cbb_deviceid->setCurrentIndex(wireId);
        SystemDataUnit = wireId;
    });
    connect(s, &session::DeviceSession::unitSilent, this, &TForm1::OnUnitSilent);
    connect(s, &session::DeviceSession::unitRefused, this, &TForm1::OnUnitRefused);
    connect(s, &session::DeviceSession::operationsEnded, this, &TForm1::EndPresetTransfers);
}

void TForm1::Send_Readcmd_tomcu(std::uint8_t index, std::uint8_t command, std::uint8_t subIndex) {
    Session->Send_Readcmd_tomcu(index, command, subIndex);
}

void TForm1::Send_WriteProName_CmttoMCU() {
    Session->Send_WriteProName_CmttoMCU();
}

void TForm1::Send_Data_toMCU(int blockNumber) {
    Session->Send_Data_toMCU(blockNumber);
}

void TForm1::tmr_pulseframeTimer() {
    Session->tmr_pulseframeTimer();
}

// At the default tick of 250 ms, the 13 ticks Timing allows for a reply make 3250 ms.
void TForm1::tmr_disconnectTimer() {
    Session->tmr_disconnectTimer();
}
