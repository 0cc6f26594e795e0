#pragma once

#include "admin/admin_controls.h"
#include "app/dialogs.h"
#include "app/field_events.h"
#include "app/link_part.h"
#include "app/model_data.h"
#include "app/timing.h"
#include "editors/editing_state.h"
#include "editors/panel_controls.h"
#include "model/group_image.h"
#include "presets/preset_controls.h"

#include <QColor>
#include <QHash>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <span>

class QComboBox;
class QPushButton;

// What the program entry may add to a start-up without changing it.
struct StartOptions {
    QStringList extraPorts; // listed after the system's ports (pseudo-terminals)
    QString demoPort;       // the built-in emulated device, listed last as "DEMO"
    QString trace;          // every frame sent and received goes to this file
};

// The main window. It owns every piece of state of the run; its methods are the event
// handlers and helpers. State and controls sit in the bases, each declared in the folder of
// the subsystem that owns it; each block below lists the methods one file defines.
class TForm1 : public QMainWindow,
               public LinkData,
               public LinkControls,
               public ModelData,
               public EditingState,
               public PanelControls,
               public StripControls,
               public PresetControls,
               public AdminControls {
    Q_OBJECT
public:
    // Without arguments: Qt dialogs and the production timing.
    explicit TForm1(std::unique_ptr<Dialogs> dialogs = nullptr, Timing timing = {},
                    StartOptions options = {});
    ~TForm1() override;

    Dialogs& dialogs() { return *Dialogs_; }
    const Timing& timing() const { return Timing_; }

    // ---- start-up (app/main_window.cpp) --------------------------------------------
    void FormCreate();
    void Delay(int ms);
    void tmr_bootTimer();
    void tmr_close_seachTimer();
    // Replaces the items of a list with the system's ports, then the extra and demo ports.
    void ReadSerialPortList(QComboBox* list);

    // ---- keys, focus and mouse of the fields (app/field_events.cpp) -----------------
    // Routes those events of the control to the handlers; registering again replaces them.
    void OnFieldEvents(QWidget* control, FieldHandlers handlers);

    // ---- connection supervision (app/supervision.cpp) --------------------------------
    void btn_connectClick();
    void tmr_disconnectTimer();
    void tmr_prgrsbrTimer();
    void tmr_pulseframeTimer();
    // What Disconnect and the watchdog share; false when a new link was opened while it
    // waited, which it then leaves alone.
    bool ShutLink();
    void ShowLinkState(bool connected);

    // ---- serial link (app/serial_port.cpp) --------------------------------------------
    void OpenSerialPort();
    void StartReceiveWait();
    void WriteSerialFrame();
    void CloseSerialPort();
    void OnSerialData(const QByteArray& bytes);
    void TmrGetCommport(QComboBox* shown, QComboBox* scratch);
    void FillPortNumbers();
    bool InSerialMode() const { return !Link.UsbMode && Link.HidDeviceSlot == kNoHidSlot; }
    void tmr_reflashcomportTimer();

    // ---- USB HID (app/usb_hid.cpp) ----------------------------------------------------
    void hidctlDeviceChange();
    void tmr_hidreconnectTimer();

    // ---- requests (app/senders.cpp) -------------------------------------------------
    void AddSendstrHead(std::uint8_t kind, std::uint8_t index, std::uint8_t command,
                        std::uint8_t subIndex, std::uint16_t length);
    void Send_Readcmd_tomcu(std::uint8_t index, std::uint8_t command, std::uint8_t subIndex);
    void Send_Write8Byte_CmdtoMCU(std::uint8_t index, std::uint8_t command, std::uint8_t subIndex,
                                  std::span<const std::uint8_t, 8> block);
    void Send_WriteProName_CmttoMCU();
    void Send_Data_toMCU(int blockNumber);

    // ---- replies and the read-back (app/readback.cpp) -------------------------------
    void dealwithdata();
    void Ack_R_AllSysData_proc(std::span<const std::uint8_t> frame);
    void Ack_RW_One_Group_proc(std::span<const std::uint8_t> frame);
    void UpdataToComponent();

    // ---- identification (app/handshake.cpp) -----------------------------------------
    void Ack_Rcv_version_proc(std::span<const std::uint8_t> frame);

    // ---- graph (editors/graph_curve.cpp) --------------------------------------------
    void DrawHLpfEQCurve(int channel);
    void HLPF_CalParamtr_DrawCurve_Setflg(int kind, int freqIndex, int type, int channel,
                                          int blockNumber);
    void EQ_CalParamtr_DrawCurve_Setflg(int band, int channel, int blockNumber,
                                        model::ConstParamBlock bandBlock);

    // ---- channel panel (editors/channel_panel.cpp) ----------------------------------
    void btn_in0_eqClick(QObject* sender);
    void btn_op0_eqClick(QObject* sender);
    void ChangeAllComponentFont();
    void HidePopups();

    // ---- preset names (presets/device_presets.cpp) ----------------------------------
    void Ack_R_20_Username_proc(std::span<const std::uint8_t> frame);

    // ---- preset files and the all-groups transfers (presets/preset_files.cpp) -------
    void Ack_Rw_20_Group_proc(std::span<const std::uint8_t> frame);
    // Offers a one-group reply for saving to a file.
    void OfferOneGroupSave(std::span<const std::uint8_t> frame);
    void tmr_apply20grpTimer();
    void tmr_send20grpTimer();

    // ---- monitoring (admin/monitoring.cpp) ------------------------------------------
    void Ack_Meter_proc(std::span<const std::uint8_t> frame);

    // ---- device ids (admin/device_ids.cpp) ------------------------------------------
    void btn_quicksearchClick();
    void btn_s_closeClick();

    // ---- bridge configuration (admin/bridge.cpp) ------------------------------------
    void NoBTL1Click(QObject* sender = nullptr);
    void Lowmidbridge1Click(QObject* sender = nullptr);
    void highmidbridge1Click(QObject* sender = nullptr);
    void LowmidBTLhighlow1Click(QObject* sender = nullptr);

    QWidget* form = nullptr; // the designed client area; the window shows its top left part

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // app/field_events.cpp

private:
    void CreateControls();          // app/layout.cpp
    void CreateMenuAndDialogs();    // app/layout.cpp
    void CreateTimers();            // app/main_window.cpp
    void CreatePictures();          // app/main_window.cpp
    void TransmitFrame();           // app/senders.cpp
    void FillChannelPanel();        // editors/channel_panel.cpp
    void ApplyBridgeMode(int mode); // admin/bridge.cpp

    // Each subsystem wires the signals of its own controls.
    void ConnectLinkHandlers();   // app/supervision.cpp
    void ConnectEditorHandlers(); // editors/channel_panel.cpp
    void ConnectAdminHandlers();  // admin/device_ids.cpp

    std::unique_ptr<Dialogs> Dialogs_;
    Timing Timing_;
    StartOptions Options_;
    QHash<QObject*, FieldHandlers> FieldEvents_;
};

// Palette colour of a button's face; the window's colours are set and read through here.
void SetButtonColour(QPushButton* button, const QColor& colour);
QColor ButtonColour(const QPushButton* button);

// Delphi colours the window uses.
inline constexpr QRgb kBtnNormal = 0xFFE0E0E0; // 14737632
inline constexpr QRgb kBtnHot = 0xFFFFFF80;    // 8454143
inline constexpr QRgb kClYellow = 0xFFFFFF00;
inline constexpr QRgb kClRed = 0xFFFF0000;
inline constexpr QRgb kClLime = 0xFF00FF00;
inline constexpr QRgb kClGreen = 0xFF008000;
inline constexpr QRgb kClMaroon = 0xFF800000;
inline constexpr QRgb kTrackColour = 0xFF333333; // 3355443
