#include "app/main_window.h"

#include "link/frame_trace.h"
#include "protocol/addressing.h"
#include "protocol/block_request.h"

#include <QComboBox>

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

void TForm1::Send_WriteProName_CmttoMCU() {}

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
    if (req.kind == protocol::BlockRequest::SystemBlock)
        Link.DeviceId = protocol::DeviceIdAfterSystemWrite(SystemData);
}

// The transport is chosen anew for every frame. Without a HID link every frame goes to the
// serial port.
void TForm1::TransmitFrame() {
    if (frameSentHook)
        frameSentHook(Encoder.TxFrameText);
    Trace->sent(Encoder.TxFrameText);
    WriteSerialFrame();
}
