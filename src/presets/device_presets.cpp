#include "app/main_window.h"

#include "presets/name_text.h"

#include <QComboBox>

// The names of the stored groups: the second step of the read chain after Connect.

void TForm1::Ack_R_20_Username_proc(std::span<const std::uint8_t> frame) {
    const auto payload = protocol::Payload(frame);
    for (int g = 1; g <= model::kGroupCount; ++g) {
        const auto name = PresetNames.name(g);
        const auto from =
            payload.subspan(static_cast<std::size_t>(g - 1) * model::kNameSize, model::kNameSize);
        std::copy(from.begin(), from.end(), name.begin());
        if (g <= model::kShownSlotCount) {
            const std::string text = presets::NameDisplayText(name);
            cbb_load2dev->setItemText(g - 1,
                                      QString::fromStdString(presets::SlotItemText(g - 1, text)));
        }
    }
    RxBytes.clear();
    Encoder.TxFrameText.clear();
    Send_Readcmd_tomcu(0, protocol::CmdSystemData, 0);
}
