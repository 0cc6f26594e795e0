#pragma once

#include "admin/admin_controls.h"
#include "app/dialogs.h"
#include "app/field_events.h"
#include "app/link_part.h"
#include "app/model_data.h"
#include "app/timing.h"
#include "editors/editing_state.h"
#include "editors/panel_controls.h"
#include "editors/tuning_state.h"
#include "editors/typed_value.h"
#include "editors/undo_state.h"
#include "model/group_image.h"
#include "presets/preset_controls.h"
#include "session/device_session.h"

#include <QColor>
#include <QHash>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QComboBox;
class QKeyEvent;
class QGroupBox;

namespace transport {
class HidBackend;
struct HidDeviceInfo;
class HidTransport;
} // namespace transport
class QLineEdit;
class QPushButton;

// What the program entry may add to a start-up without changing it.
struct StartOptions {
    QStringList extraPorts; // listed after the system's ports (pseudo-terminals)
    QString demoPort;       // the built-in emulated device, listed last as "DEMO"
    QString trace;          // every frame sent and received goes to this file
    // The system's own serial ports are listed; tests leave them out, so that nothing is
    // probed or opened on the machine's real ports.
    bool systemPorts = true;
    // Lists and opens the HID devices: hidapi in the program, the emulated unit for
    // --demo-usb and the tests. None: no HID device is ever found.
    std::shared_ptr<transport::HidBackend> hidBackend;
};

// The main window. It owns every piece of state of the run; its methods are the event
// handlers and helpers. State and controls sit in the bases, each declared in the folder of
// the subsystem that owns it; each block below lists the methods one file defines.
class UnitsController;

class TForm1 : public QMainWindow,
               public LinkData,
               public LinkControls,
               public ModelData,
               public EditingState,
               public PanelControls,
               public StripControls,
               public PresetControls,
               public AdminControls,
               public UndoState,
               public TuningState {
    Q_OBJECT
public:
    // Without arguments: Qt dialogs and the production timing.
    explicit TForm1(std::unique_ptr<Dialogs> dialogs = nullptr, Timing timing = {},
                    StartOptions options = {});
    ~TForm1() override;

    Dialogs& dialogs() { return *Dialogs_; }
    // A file dialog, started in the last folder of its kind of file, which it then remembers.
    std::optional<QString> ChooseFile(const FileDialogSetup& setup, QWidget* parent = nullptr);

    // ---- the units of the bus (app/units_controller.cpp) --------------------------------
    // View > Units: the Units window, every unit of the bus with its health.
    QAction* Units1 = nullptr; // in View1
    UnitsController* UnitsView = nullptr;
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
    void tmr_prgrsbrTimer();
    // The view's part of a link that closes (Disconnect, the watchdog, a removal): no wheel
    // editing, no drag, no transfer bar.
    void OnLinkClosing();
    // The watchdog ended the link: the disconnected state and the warning window.
    void OnLinkLost();
    void ShowLinkState(bool connected);
    // The transfer bar at 0 %; timed, it then advances by itself and goes after 10 s.
    void ShowTransferBar(bool timed);
    void HideTransferBar();

    // ---- serial ports (app/serial_port.cpp) ------------------------------------------
    // The port chosen in the list, as the session opens it; none without a selection.
    std::optional<session::Port> ChosenPort() const;
    void TmrGetCommport(QComboBox* shown, QComboBox* scratch);
    void FillPortNumbers();
    bool InSerialMode() const { return !Link.UsbMode && Link.HidDeviceSlot == kNoHidSlot; }
    void tmr_reflashcomportTimer();

    // ---- network ports (app/network_ports.cpp) ------------------------------------------
    void CreateLinkMenu();
    void AddNetworkPort1Click();
    // Closes the main window (which asks first, see closeEvent), then every other window.
    void Quit1Click();
    void RemoveNetworkPort1Click();
    // Remove only for a gateway selected in the list, and never while connected.
    void UpdateLinkMenu();
    // The gateway selected in the port list, or nothing.
    std::optional<QString> SelectedNetworkPort() const;

    // ---- USB HID (app/usb_hid.cpp) ----------------------------------------------------
    // Compares the device list with the last one: removals, then arrivals, then the one
    // device-change report of the batch (the first run counts every device as new).
    void hidctlPoll();
    bool hidctlEnumerate(const transport::HidDeviceInfo& device, int index);
    void hidctlDeviceChange();
    void hidctlArrival(const transport::HidDeviceInfo& device);
    void hidctlRemoval(const transport::HidDeviceInfo& device);
    void hidctlDeviceDataError(const QString& text, int code);
    // One input report of the claimed device, without report id: its transport rebuilds
    // the reply.
    void ShowRead(std::span<const std::uint8_t> data);
    static QString DeviceName(const transport::HidDeviceInfo& device);
    void AddToHistory(const QString& text);
    // A HID link that got no accepted identification is connected anew.
    void tmr_hidreconnectTimer();

    // ---- the device session (app/senders.cpp) --------------------------------------------
    // Connects the session's signals to the window's handlers.
    void ConnectSessionHandlers();
    void Send_Readcmd_tomcu(std::uint8_t index, std::uint8_t command, std::uint8_t subIndex);
    void Send_WriteProName_CmttoMCU();
    void Send_Data_toMCU(int blockNumber);
    void tmr_pulseframeTimer();
    void tmr_disconnectTimer();

    // ---- replies and the read-back (app/readback.cpp) -------------------------------
    void dealwithdata();
    void Ack_R_AllSysData_proc(const model::SystemData& data);
    // The device-wide data of the unit the window shows, as the session keeps it, with the
    // changes asked for and not yet written.
    model::SystemData SystemData() const;
    void Ack_RW_One_Group_proc(const model::GroupImage& group);
    void UpdataToComponent();
    // Every control from the model, the panel showing this channel.
    void ShowImage(int channel);

    // ---- identification (app/handshake.cpp) -----------------------------------------
    void Ack_Rcv_version_proc();

    // ---- graph (editors/graph_curve.cpp) --------------------------------------------
    void DrawHLpfEQCurve(int channel);
    // Over the channel's picture: the measurement loaded for this channel and what the
    // settings now make of it, or nothing.
    void DrawMeasurementCurves(int channel);
    void HLPF_CalParamtr_DrawCurve_Setflg(int kind, int freqIndex, int type, int channel,
                                          int blockNumber);
    void EQ_CalParamtr_DrawCurve_Setflg(int band, int channel, int blockNumber,
                                        model::ConstParamBlock bandBlock);

    // ---- channel panel (editors/channel_panel.cpp) ----------------------------------
    void btn_in0_eqClick(QObject* sender);
    void btn_op0_eqClick(QObject* sender);
    void ChangeAllComponentFont();
    void HidePopups();
    // After a refresh switched the channel in code: the wheel is closed and a panel field
    // that has the focus is activated again, for the channel now shown.
    void ReactivateFocusedField();

    // ---- the active field and the wheel (editors/editing.cpp) -----------------------
    void Set_OpenMouseWheel(int min, int max);
    // WheelOpen cleared, ActiveFieldName emptied, the bounds 0; the rest of the record stays.
    void CloseMouseWheel();
    void Edt_selectall(QObject* sender);
    // The window's wheel: one step of the active field per event, whatever the delta.
    void FormMouseWheel(int delta, bool horizontalOnly, bool& handled);
    void CallFieldChange(const QString& name);

    // ---- band fields (editors/eq_fields.cpp) ----------------------------------------
    void edt_op3eq_freq_00Enter(QObject* sender);
    void edt_op3eq_gain_00Enter(QObject* sender);
    void edt_op3eq_qval_00Enter(QObject* sender);
    void edt_op0eq_freq_00MouseUp(QObject* sender);
    void edt_op0eq_gain_00MouseUp(QObject* sender);
    void edt_op0eq_qval_00MouseUp(QObject* sender);
    void edt_public_eq_fre_vk_updn(QObject* sender, int& key);
    void edt_public_eq_gain_vk_updn(QObject* sender, int& key);
    void edt_public_eq_qval_vk_updn(QObject* sender, int& key);
    void edt_public_eq_freq_0KeyPress(QObject* sender, QChar& key);
    void edt_public_eq_gain_0KeyPress(QObject* sender, QChar& key);
    void edt_public_eq_qval_0KeyPress(QObject* sender, QChar& key);
    void EQ_freq_edt_keypress(QObject* sender, QChar& key);
    void EQ_gain_edt_keypress(QObject* sender, QChar& key);
    void EQ_qval_edt_keypress(QObject* sender, QChar& key);
    void edt_public_eq_freq_0Exit(QObject* sender);
    void edt_public_eq_gain_0Exit(QObject* sender);
    void edt_public_eq_qval_0Exit(QObject* sender);
    void EQ_freq_edt_exit(QObject* sender);
    void EQ_gain_edt_exit(QObject* sender);
    void EQ_qval_edt_exit(QObject* sender);
    void edt_eq_freqChange();
    void edt_eq_gainChange();
    void edt_eq_qvalChange();
    void EQ_freq_edt_change();
    void EQ_gain_edt_change();
    void EQ_qval_edt_change();
    // Validation of a typed text against the current index; the edit then shows a scale value.
    int Edtx_freq_proc(QLineEdit* edit, int index);
    int Edtx_Public_dB_proc(QLineEdit* edit, int index);
    int Edtx_qval_proc(QLineEdit* edit, int index);
    void cbb_op3eq_type_00Change(QObject* sender);
    void EQ_type_cbb_Change(QObject* sender);

    // ---- crossover fields (editors/crossover_fields.cpp) -----------------------------
    void edt_op3hpf_freqEnter(QObject* sender);
    void edt_op3lpf_freqEnter(QObject* sender);
    void edt_op3hpf_freqMouseUp(QObject* sender);
    void edt_op3lpf_freqMouseUp(QObject* sender);
    void edt_public_hpf_fre_vk_updn(QObject* sender, int& key);
    void edt_public_lpf_fre_vk_updn(QObject* sender, int& key);
    void edt_public_hpf_freqKeyPress(QObject* sender, QChar& key);
    void edt_public_lpf_freqKeyPress(QObject* sender, QChar& key);
    void HLPF_freq_edt_keypress(int kind, QObject* sender, QChar& key);
    void edt_public_hpf_freqExit(QObject* sender);
    void edt_public_lpf_freqExit(QObject* sender);
    void HLPF_edt_exit(int kind, QObject* sender);
    void edt_hpf_freqChange();
    void edt_lpf_freqChange();
    void HLPF_edt_change(int kind);
    void cbb_op3hpf_typeChange(QObject* sender);
    void cbb_op3lpf_typeChange(QObject* sender);
    void HLPF_type_Cbb_Change(int kind);

    // ---- channel strip and its pop-ups (editors/channel_strip.cpp) -------------------
    void btn_op0_muteClick(QObject* sender);
    void btn_op0_polClick(QObject* sender);
    void btn_in0_polClick(QObject* sender);
    void btn_op0_basspClick(QObject* sender);
    void btn_op0_gainClick(QObject* sender);
    void btn_op0_delayClick(QObject* sender);
    void btn_in0_delayClick(QObject* sender);
    void btn_op0_limClick(QObject* sender);
    void rztrckbr_gainChange();
    void rztrckbr_delayChange();
    void rztrckbr_ingainChange();
    void cbb_lim_thrChange();
    void cbb_lim_attChange();
    void cbb_lim_relChange();
    void rztrckbrClick(QObject* sender);
    void rztrckbrExit(QObject* sender);
    void grpbx_gainExit();
    void grpbx_delayExit();
    void grpbx_limitExit();
    void btn_grpbx_gain_closeClick();
    void btn2Click();
    void btn3Click();

    // ---- mouse on the graph (editors/graph_mouse.cpp) --------------------------------
    void img_op0eqbackgroundMouseDown(Qt::MouseButton button, int x, int y);
    void img_public_eqbackgroundMouseMove(Qt::MouseButtons held, int x, int y);
    void img_op0eqbackgroundMouseUp(int x, int y);

    // ---- undo, redo and the summed response (editors/undo.cpp) ------------------------
    void Undo1Click();
    void Redo1Click();
    void Sumofoutputs1Click();
    // Queues a block an editor changed, as every editor does, and records the edit.
    void QueueEdit(int blockNumber);
    // What changed since the history last looked becomes one step (under this label, or
    // the one the change names itself). Nothing while a refresh or a drag runs.
    void RecordEdit(const std::string& label = {});
    // The image came from outside (a read-back, a new connection): nothing to undo.
    void ResetEditHistory();
    void UpdateUndoActions();
    // Blocks written into the image by other than an editor (a step of the history, an
    // import): every control and the curve show the image, the panel this channel, and the
    // blocks are queued for the device as an editor's are.
    void ShowWrittenBlocks(const std::vector<int>& blocks, int channel);
    // The channels' blocks of the image become those of `edited`, as one step under the
    // label, and only the blocks that differ are queued. Whatever changed before is a step
    // of its own; nothing while a drag or a refresh runs.
    void ApplyImageEdit(const model::GroupImage& edited, const std::string& label, int channel);

    // ---- filter settings files and measurements (editors/tuning_files.cpp) -------------
    void CreateTuningMenu();
    // The items name the channel shown; Clear only while a measurement is loaded.
    void UpdateTuningMenu();
    void ImportFilters1Click();
    void ExportFilters1Click();
    void LoadMeasurement1Click();
    void ClearMeasurement1Click();

    // ---- preset slots (presets/device_presets.cpp) ------------------------------------
    void Ack_R_20_Username_proc(const model::PresetNames& names);
    void btn_load2devClick();
    void cbb_save2devChange();
    void btn_save2devClick();
    void edt_save2devKeyPress(QObject* sender, QChar& key);

    // ---- preset files and the all-groups transfers (presets/preset_files.cpp) -------
    void btn_save_onegrp2pcClick();
    void btn_load_onegrp2pcClick();
    void btn_save_20grp2pcClick();
    void btn_load_20grp2pcClick();
    void Ack_Rw_20_Group_proc(const protocol::GroupReply& group);
    // Offers a one-group reply for saving to a file.
    void OfferOneGroupSave(const protocol::GroupReply& group);
    // The twenty stored groups of one transfer are in: offered for saving to a file.
    void OfferAllGroupsSave(const std::vector<protocol::GroupReply>& groups);
    void tmr_apply20grpTimer();
    void tmr_send20grpTimer();
    // Connect, Disconnect and the watchdog: whatever transfer ran is over, nothing of it
    // resumes on the next link.
    void EndPresetTransfers();

    // ---- monitoring (admin/monitoring.cpp) ------------------------------------------
    void Ack_Meter_proc(const protocol::MeterReading& meter);
    void btn_changetermthrClick();

    // ---- device ids (admin/device_ids.cpp) ------------------------------------------
    void btn41Click();
    void btn_quicksearchClick();
    void btn_searchidClick();
    void btn42Click();
    void btn_s_closeClick();
    void cbb_deviceidChange();
    void btn46Click();
    void edt22KeyPress(QObject* sender, QChar& key);
    void btn_broadcaseClick();
    // The id list follows the port list (a USB device in use holds both) and rests while an
    // operation runs or waits, so that the unit it talks to stays the one it started with.
    void EnableIdList();
    // A change of the device-wide data went nowhere: the unit did not answer.
    void OnUnitSilent(int userId);
    // A change of the device-wide data went nowhere: the unit's own bytes hold `values`
    // that cannot go back to it.
    void OnUnitRefused(int userId, const QString& values);

    // ---- bridge configuration (admin/bridge.cpp) ------------------------------------
    void NoBTL1Click(QObject* sender = nullptr);
    void Lowmidbridge1Click(QObject* sender = nullptr);
    void highmidbridge1Click(QObject* sender = nullptr);
    void LowmidBTLhighlow1Click(QObject* sender = nullptr);

    QWidget* form = nullptr; // the designed client area; the window shows its top left part

    // A key that one of the menu's items has as its shortcut (app/field_events.cpp).
    bool IsMenuShortcut(const QKeyEvent& key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // app/field_events.cpp
    void changeEvent(QEvent* event) override;                   // app/field_events.cpp
    // Asks before the window goes while what the user did has not yet reached the unit;
    // nothing is sent either way (app/network_ports.cpp).
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();       // app/layout.cpp
    void CreateMenuAndDialogs(); // app/layout.cpp
    void CreateTimers();         // app/main_window.cpp
    void CreatePictures();       // app/main_window.cpp
    // Opens the recognised device, or keeps it open when it is the one already claimed; a
    // failure goes to the history (app/usb_hid.cpp).
    transport::HidTransport* ClaimHidDevice(const transport::HidDeviceInfo& device);
    void ReleaseHidDevice(); // app/usb_hid.cpp
    void FillChannelPanel(); // editors/channel_panel.cpp
    // The shared steps of the band and crossover handlers (editors/eq_fields.cpp,
    // editors/crossover_fields.cpp, editors/channel_strip.cpp).
    int ActiveIndex() const;
    void StoreActiveIndex(int index);
    void ActivateBandField(const model::ParamField& field, QObject* sender);
    void ValidateActiveBand(const model::ParamField& field, QLineEdit* edit);
    void ValidateActiveCrossover(int kind, QLineEdit* edit);
    void BandKeyPress(const model::ParamField& field, QObject* sender, QChar& key);
    void BandArrow(const model::ParamField& field, QObject* sender, int key);
    void BandExit(const model::ParamField& field, QObject* sender);
    void BandWheelChange(const model::ParamField& field);
    void ActivateCrossover(int kind, QObject* sender);
    void CrossoverArrow(int kind, QObject* sender, int key);
    void RecomputeActiveBand();
    void RecomputeCrossover(int kind, int blockNo, int freqIndex);
    void RestoreFieldText(QObject* sender);
    void PlacePopup(QGroupBox* box, QPushButton* button);
    void OpenDelayPopup(QPushButton* button, int channel, int output);
    void ConnectStripHandlers();    // editors/channel_strip.cpp
    void ConnectGraphHandlers();    // editors/graph_mouse.cpp
    void ApplyBridgeMode(int mode); // admin/bridge.cpp
    // The full (251 ids, every port cleared first) or quick (11 ids) search.
    // The start-up search leaves the network ports out (admin/device_ids.cpp).
    void RunIdSearch(bool full, bool network = true);
    // The controls broadcast mode disables.
    void EnableUnicastControls(bool enabled); // admin/device_ids.cpp

    // Each subsystem wires the signals of its own controls.
    void ConnectLinkHandlers();   // app/supervision.cpp
    void ConnectEditorHandlers(); // editors/channel_panel.cpp
    void ConnectAdminHandlers();  // admin/device_ids.cpp
    void ConnectPresetHandlers(); // presets/device_presets.cpp
    void CreateEditMenus();       // editors/undo.cpp
    void StepHistory(bool back);  // editors/undo.cpp
    // The record list shown in mmo_saveloaddata, as the files hold it.
    void ShowRecordList();
    std::optional<std::string>
    PickPresetFile(const FileDialogSetup& def); // presets/preset_files.cpp
    std::unique_ptr<Dialogs> Dialogs_;
    Timing Timing_;
    StartOptions Options_;
    QHash<QObject*, FieldHandlers> FieldEvents_;
};

// Palette colour of a button's face; the window's colours are set and read through here.
void SetButtonColour(QPushButton* button, const QColor& colour);
QColor ButtonColour(const QPushButton* button);
// Selects the item of a stored code; a code the list does not hold leaves it without a
// selection. Setting it from code runs no change handling (the lists listen to user choices).
void SelectCode(QComboBox* list, int code);

// clBtnFace: the palette's button colour, which a switched-off mute or recoup shows.
QColor ButtonFace();

// Delphi colours the window uses.
inline constexpr QRgb kBtnNormal = 0xFFE0E0E0; // 14737632
inline constexpr QRgb kBtnHot = 0xFFFFFF80;    // 8454143
inline constexpr QRgb kClYellow = 0xFFFFFF00;
inline constexpr QRgb kClRed = 0xFFFF0000;
inline constexpr QRgb kClLime = 0xFF00FF00;
inline constexpr QRgb kClGreen = 0xFF008000;
inline constexpr QRgb kClMaroon = 0xFF800000;
inline constexpr QRgb kTrackColour = 0xFF333333; // 3355443
