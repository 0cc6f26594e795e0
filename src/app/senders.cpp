#include "app/main_window.h"

#include "link/frame_trace.h"
#include "link/serial_link.h"
#include "protocol/addressing.h"
#include "protocol/block_request.h"

#include <QComboBox>
#include <QTimer>

namespace {

std::uint8_t WireId(LinkState& link, const QComboBox* deviceList, std::uint8_t command) {
    return protocol::ChooseDeviceId(link.DeviceId, link.BroadcastMode, link.UseSelectedIdOnce,
                                    deviceList->currentIndex(), command);
}

} // namespace

void TForm1::AddSendstrHead(std::uint8_t kind, std::uint8_t index, std::uint8_t command,
                            std::uint8_t subIndex, std::uint16_t length) {
    Encoder.AddSendstrHead(WireId(Link, cbb_deviceid, command), kind, index, command, subIndex,
                           length);
}

void TForm1::Send_Readcmd_tomcu(std::uint8_t index, std::uint8_t command, std::uint8_t subIndex) {
    if (!Link.LinkOpen)
        return;
    Encoder.BuildRead(WireId(Link, cbb_deviceid, command), index, command, subIndex);
    TransmitFrame();
}

void TForm1::Send_Write8Byte_CmdtoMCU(std::uint8_t index, std::uint8_t command,
                                      std::uint8_t subIndex,
                                      std::span<const std::uint8_t, 8> block) {
    if (!Link.LinkOpen)
        return;
    Encoder.BuildWrite8(WireId(Link, cbb_deviceid, command), index, command, subIndex, block);
    TransmitFrame();
}

// The whole of a save: the name write makes the device store its working group under the
// name. It is confirmed once it is out on a link that is still there.
void TForm1::Send_WriteProName_CmttoMCU() {
    if (!Link.LinkOpen)
        return;
    if (!BeginTransfer(Transfer::NameWrite)) {
        PendingBlocks.set(model::kPresetNameUnit); // after the running operation
        return;
    }
    const LinkSession::Generation generation = Session.generation();
    tmr_pulseframe->stop();
    const int group = SystemData.bytes[model::SystemData::kCurrentGroup];
    if (group < 1 || group > model::kGroupCount) {
        FinishTransfer();
        tmr_pulseframe->start();
        return;
    }
    Encoder.BuildNameWrite(WireId(Link, cbb_deviceid, protocol::CmdPresetName),
                           static_cast<std::uint8_t>(group), PresetNames.name(group));
    TransmitFrame();
    Delay(timing().nameWriteDelay);
    // A link closed or lost meanwhile: the name may never have reached the device.
    if (!Session.stillCurrent(generation) || !TransportAlive())
        return;
    tmr_pulseframe->start();
    dialogs().message(this, QStringLiteral("Save success!!"));
    // In broadcast mode the selected device reports back after the wait. Its 640-byte reply
    // must not meet a meter request or reply on the half-duplex bus: the pump rests from
    // here until the group is in, and the wait lets a meter reply under way end.
    const bool readBack = Link.BroadcastMode;
    if (readBack)
        tmr_pulseframe->stop();
    Delay(timing().nameWriteDelay);
    if (!Session.stillCurrent(generation))
        return;
    if (readBack) {
        Link.UseSelectedIdOnce = true;
        Send_Readcmd_tomcu(0, protocol::CmdGroup, 0);
        return; // the group's arrival ends the operation
    }
    FinishTransfer();
}

void TForm1::Send_GroupWrite_toMCU(std::uint8_t command, std::uint8_t index,
                                   std::span<const std::uint8_t, 640> group) {
    if (!Link.LinkOpen)
        return;
    Encoder.BuildBulkHead(WireId(Link, cbb_deviceid, command), index, command);
    TransmitFrame();
    Encoder.BuildBulkBody(group);
    TransmitFrame(true);
}

bool TForm1::BeginTransfer(Transfer kind) {
    LinkSession::Busy busy = Session.tryBusy();
    if (!busy)
        return false;
    Operation.emplace(std::move(busy));
    RunningTransfer = kind;
    return true;
}

void TForm1::FinishTransfer() {
    Operation.reset();
    RunningTransfer = Transfer::None;
}

void TForm1::ResumeLink(LinkSession::Generation generation) {
    if (!Session.stillCurrent(generation) || !Link.LinkOpen)
        return;
    Link.WatchdogCount = 0;
    tmr_pulseframe->start();
    tmr_disconnect->start();
}

void TForm1::Send_Data_toMCU(int blockNumber) {
    // Broadcast writes are never answered, so sending one is the only sign of life the
    // watchdog gets.
    if (Link.BroadcastMode)
        Link.WatchdogCount = 0;
    const protocol::BlockRequest req = protocol::RequestForBlock(blockNumber);
    switch (req.kind) {
    case protocol::BlockRequest::ParamBlock:
    case protocol::BlockRequest::SystemBlock:
        if (!Link.LinkOpen)
            break;
        // The device-wide bytes go back only as this connection's device sent them, to it
        // alone: never zeros, another device's bytes, or to every device at once.
        if (req.kind == protocol::BlockRequest::SystemBlock && !SystemBlockWritable())
            return;
        protocol::BuildBlockFrame(Encoder, WireId(Link, cbb_deviceid, req.command), blockNumber,
                                  GroupImage, SystemData);
        TransmitFrame();
        break;
    case protocol::BlockRequest::PresetName:
        Send_WriteProName_CmttoMCU();
        break;
    case protocol::BlockRequest::Nothing:
        break;
    }
    if (req.kind == protocol::BlockRequest::SystemBlock && Link.LinkOpen) {
        // From the next frame on the device answers on its new id; the list shows it.
        Link.DeviceId = protocol::DeviceIdAfterSystemWrite(SystemData);
        if (Link.DeviceId >= 0 && Link.DeviceId < cbb_deviceid->count())
            cbb_deviceid->setCurrentIndex(Link.DeviceId);
    }
}

// Every frame goes out on the transport its session started with.
void TForm1::TransmitFrame(bool bulkBody) {
    if (frameSentHook)
        frameSentHook(Encoder.TxFrameText);
    Trace->sent(Encoder.TxFrameText);
    if (Link.DeviceLink == DeviceLinkKind::Usb) {
        if (bulkBody)
            UsbHidSendBigData();
        else
            UsbHidSendDataClick();
        return;
    }
    WriteSerialFrame();
}

bool TForm1::TransportAlive() const {
    if (Link.DeviceLink == DeviceLinkKind::Usb)
        return Link.HidDevice != nullptr;
    return Serial->isOpen();
}
