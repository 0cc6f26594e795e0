#pragma once

#include "app/dialogs.h"
#include "app/timing.h"
#include "graph/geometry.h"
#include "graph/response.h"
#include "graph/view/graph_view.h"
#include "link/frame_trace.h"
#include "link/link_state.h"
#include "link/serial_link.h"
#include "model/group_image.h"
#include "model/pending_blocks.h"
#include "model/preset_names.h"
#include "model/system_data.h"
#include "protocol/assembly.h"
#include "protocol/encoder.h"

#include <QImage>
#include <QMainWindow>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class TForm4;

// What the program entry may add to a start-up without changing it.
struct StartOptions {
    QStringList extraPorts; // listed after the system's ports (pseudo-terminals)
    QString demoPort;       // the built-in emulated device, listed last as "DEMO"
    QString trace;          // every frame sent and received goes to this file
};

// The main window. It owns every piece of state of the run; its methods are the event
// handlers and helpers, defined in the folder of the subsystem each belongs to.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Without arguments: Qt dialogs and the production timing.
    explicit TForm1(std::unique_ptr<Dialogs> dialogs = nullptr, Timing timing = {},
                    StartOptions options = {});
    ~TForm1() override;

    // ---- state -----------------------------------------------------------------------
    LinkState Link;
    // While set, model changes queue no writes: from start until the first group read-back
    // has been applied, and around every refresh of the controls.
    bool WritesHeld = false;

    model::GroupImage GroupImage;
    model::SystemData SystemData;
    model::PresetNames PresetNames;
    model::PendingBlocks PendingBlocks;

    int CurrentChannel = 0;
    // Editing state of the fields and the graph (the field editors and graph mouse own it).
    bool WheelOpen = false;
    QString ActiveFieldName;
    int WheelMin = 0;
    int WheelMax = 0;
    bool GraphDragging = false;
    bool OneGroupSaveRequested = false;
    bool SearchCancelled = false;

    graph::Geometry Geometry;
    graph::ResponseArrays Responses;
    QImage GraphBackground;
    QImage GraphPicture; // what img_eqbackground shows
    graph::HandleBitmaps HandleBitmaps;
    QImage ConnectedPicture;
    QImage DisconnectedPicture;
    std::array<QImage, 3> BridgePictures; // straight, from above, from below

    protocol::Encoder Encoder;
    // Received bytes not yet taken by a reply. The device talks bytes; keeping them as bytes
    // spares every handler the hexadecimal text round trip.
    std::vector<std::uint8_t> RxBytes;
    protocol::ReplyHeader ReplyHeader;

    // Sees every frame as it goes out, before the transport takes it.
    std::function<void(std::span<const std::uint8_t>)> frameSentHook;

    // The serial transport and what it opens: the location of the port chosen at Connect.
    transport::SerialLink Serial;
    QString PortLocation;
    transport::FrameTrace Trace;
    // Set by every meter reply; the id search clears it before each probe.
    bool MeterReplySeen = false;

    Dialogs& dialogs() { return *Dialogs_; }
    const Timing& timing() const { return Timing_; }

    // ---- start-up (app/main_window.cpp) ---------------------------------------------
    void FormCreate();
    void Delay(int ms);
    void tmr_bootTimer();
    void tmr_close_seachTimer();
    // Replaces the items of a list with the system's ports, then the extra and demo ports.
    void ReadSerialPortList(QComboBox* list);

    // ---- connection supervision (app/supervision.cpp) --------------------------------
    void btn_connectClick();
    void tmr_disconnectTimer();
    void tmr_prgrsbrTimer();
    void tmr_pulseframeTimer();
    void ShutLink();
    void ShowLinkState(bool connected);

    // ---- serial link (app/serial_port.cpp) --------------------------------------------
    void OpenSerialPort();
    void StartReceiveWait();
    void WriteSerialFrame();
    void CloseSerialPort();
    void OnSerialData(const QByteArray& bytes);
    void TmrGetCommport(QComboBox* shown, QComboBox* scratch);
    void FillPortNumbers();
    bool InSerialMode() const { return !Link.UsbMode && Link.HidDeviceSlot == 100; }
    void tmr_reflashcomportTimer();

    // ---- USB HID (a later issue brings the device; until then no device is ever found) --
    void hidctlDeviceChange();
    void tmr_hidreconnectTimer();

    // ---- timers of later issues -------------------------------------------------------
    void tmr_apply20grpTimer();
    void tmr_send20grpTimer();

    // ---- requests (app/senders.cpp) -------------------------------------------------
    void AddSendstrHead(std::uint8_t kind, std::uint8_t index, std::uint8_t command,
                        std::uint8_t subIndex, std::uint16_t length);
    void Send_Readcmd_tomcu(std::uint8_t index, std::uint8_t command, std::uint8_t subIndex);
    void Send_Write8Byte_CmdtoMCU(std::uint8_t index, std::uint8_t command, std::uint8_t subIndex,
                                  std::span<const std::uint8_t, 8> block);
    void Send_WriteProName_CmttoMCU();
    void Send_Data_toMCU(int blockNumber);

    // ---- replies (app/readback.cpp) -------------------------------------------------
    void dealwithdata();
    void Ack_R_AllSysData_proc(std::span<const std::uint8_t> frame);
    void Ack_RW_One_Group_proc(std::span<const std::uint8_t> frame);
    void Ack_R_20_Username_proc(std::span<const std::uint8_t> frame);
    void Ack_Rw_20_Group_proc(std::span<const std::uint8_t> frame);
    void Ack_Meter_proc(std::span<const std::uint8_t> frame);
    void Ack_Rcv_version_proc(std::span<const std::uint8_t> frame);
    void UpdataToComponent();
    // Offers a one-group reply for saving to a file (the preset file code fills it in).
    void OfferOneGroupSave(std::span<const std::uint8_t> frame);

    // ---- graph (app/graph_curve.cpp) ------------------------------------------------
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

    // ---- bridge configuration (admin/bridge.cpp) ------------------------------------
    void NoBTL1Click(QObject* sender = nullptr);
    void Lowmidbridge1Click(QObject* sender = nullptr);
    void highmidbridge1Click(QObject* sender = nullptr);
    void LowmidBTLhighlow1Click(QObject* sender = nullptr);

    // ---- device ids (the id search code fills these in) -----------------------------
    void btn_quicksearchClick();
    void btn_s_closeClick();

    // ---- controls (app/layout.cpp) --------------------------------------------------
    QWidget* form = nullptr; // the designed client area; the window shows its top left part

    QGroupBox* grp1 = nullptr;
    QFrame* rzgrpbx2 = nullptr;
    QFrame* rzgrpbx3 = nullptr;
    QFrame* rzgrpbx4 = nullptr;
    QFrame* rzgrpbx1 = nullptr;
    QLabel* lbl4 = nullptr;
    QComboBox* cbb_comport = nullptr;
    QLabel* lbl5 = nullptr;
    QComboBox* cbb_deviceid = nullptr;
    QPushButton* btn_connect = nullptr;
    QLabel* img_connectstate = nullptr;
    QPushButton* btn_broadcase = nullptr;
    QLabel* lbl6 = nullptr;
    QLineEdit* edt22 = nullptr;
    QPushButton* btn46 = nullptr;
    QLabel* lbl1 = nullptr;
    QComboBox* cbb_load2dev = nullptr;
    QPushButton* btn_load2dev = nullptr;
    QLabel* lbl2 = nullptr;
    QComboBox* cbb_save2dev = nullptr;
    QLineEdit* edt_save2dev = nullptr;
    QPushButton* btn_save2dev = nullptr;
    QLabel* lbl3 = nullptr;
    QToolButton* btn1 = nullptr;

    QGroupBox* grp2 = nullptr;
    std::array<QLabel*, 4> rowLabels{};   // lbl9, lbl26, lbl7, lbl8
    std::array<QLabel*, 4> rowPictures{}; // img3, img2, img6, img7
    std::array<QLabel*, 4> rowBars{};     // img4, img8, img9, img10
    QPushButton* btn_in0_eq = nullptr;
    QPushButton* btn_in0_delay = nullptr;
    QPushButton* btn_in0_pol = nullptr;
    QLabel* lbl27 = nullptr;
    QSlider* rztrckbr_ingain = nullptr;
    QLabel* lbl28 = nullptr;
    // Indexed by the output digit: 0 High, 1 Mid, 2 Low.
    std::array<QPushButton*, 3> btn_op_mute{};
    std::array<QPushButton*, 3> btn_op_gain{};
    std::array<QPushButton*, 3> btn_op_eq{};
    std::array<QPushButton*, 3> btn_op_lim{};
    std::array<QPushButton*, 3> btn_op_delay{};
    std::array<QPushButton*, 3> btn_op_pol{};
    QPushButton* btn_op2_bassp = nullptr;

    QFrame* rzgrpbx5 = nullptr;
    QFrame* rzgrpbx6 = nullptr;
    QLabel* lbl_cur_ch = nullptr;
    std::array<QLabel*, 10> bandLabels{}; // lbl10 .. lbl19
    QLabel* lbl20 = nullptr;
    QLabel* lbl21 = nullptr;
    QLabel* lbl29 = nullptr;
    QLabel* lbl30 = nullptr;
    std::array<QLineEdit*, 10> edt_op3eq_freq{};
    std::array<QLineEdit*, 10> edt_op3eq_gain{};
    std::array<QComboBox*, 10> cbb_op3eq_type{};
    std::array<QLineEdit*, 10> edt_op3eq_qval{};
    QGroupBox* grp4 = nullptr;
    QLabel* lbl31 = nullptr;
    QLabel* lbl32 = nullptr;
    QLineEdit* edt_op3hpf_freq = nullptr;
    QComboBox* cbb_op3hpf_type = nullptr;
    QLineEdit* edt_op3lpf_freq = nullptr;
    QComboBox* cbb_op3lpf_type = nullptr;
    QFrame* pnl1 = nullptr;
    QLabel* img_eqbackground = nullptr;

    QGroupBox* grp3 = nullptr;
    QPushButton* btn41 = nullptr;
    QPushButton* btn42 = nullptr;
    QPushButton* btn_save_onegrp2pc = nullptr;
    QPushButton* btn_load_onegrp2pc = nullptr;
    QPushButton* btn_save_20grp2pc = nullptr;
    QPushButton* btn_load_20grp2pc = nullptr;
    QFrame* rzgrpbx9 = nullptr;
    QComboBox* cbb_TemperatureThr = nullptr;
    QPushButton* btn_changetermthr = nullptr;
    QLabel* lbl22 = nullptr;
    QLabel* lbl_temperature = nullptr;
    QLabel* lbl24 = nullptr;
    QLabel* lbl_attenuation = nullptr;

    QFrame* rzgrpbx_data_tx_bar = nullptr;
    QLabel* lbl413 = nullptr;
    QProgressBar* rzprgrsbr_data_bar = nullptr;
    QFrame* rzgrpbx_searchID = nullptr;
    QLabel* lbl37 = nullptr;
    QProgressBar* rzprgrsbr_searchid = nullptr;
    QPushButton* btn_searchid = nullptr;
    QFrame* rzgrpbx_sch_result = nullptr;
    QLabel* lbl38 = nullptr;
    QPlainTextEdit* mmo_s_result = nullptr;
    QToolButton* btn5 = nullptr;
    QPushButton* btn_s_close = nullptr;

    QGroupBox* grpbx_gain = nullptr;
    QLabel* lbl126 = nullptr;
    QLabel* albl1 = nullptr;
    QSlider* rztrckbr_gain = nullptr;
    QPushButton* btn_grpbx_gain_close = nullptr;
    QGroupBox* grpbx_delay = nullptr;
    QLabel* lbl33 = nullptr;
    QLabel* albl2 = nullptr;
    QSlider* rztrckbr_delay = nullptr;
    QPushButton* btn2 = nullptr;
    QGroupBox* grpbx_limit = nullptr;
    QLabel* lbl34 = nullptr;
    QLabel* lbl35 = nullptr;
    QLabel* lbl36 = nullptr;
    QPushButton* btn3 = nullptr;
    QComboBox* cbb_lim_thr = nullptr;
    QComboBox* cbb_lim_att = nullptr;
    QComboBox* cbb_lim_rel = nullptr;

    QComboBox* cbb_comport2 = nullptr;
    QPlainTextEdit* mmo_saveloaddata = nullptr;
    QLineEdit* edt_empty = nullptr;
    std::array<QLineEdit*, 3> meterEdits{}; // edt1, edt2, edt3
    QListWidget* HistoryListBox = nullptr;
    QListWidget* DevListBox = nullptr;
    QLabel* lbl_usbhid = nullptr;
    std::array<QLabel*, 15> img_EQBmp{};
    QLabel* img_true = nullptr;
    QLabel* img_false = nullptr;
    std::array<QLabel*, 3> img_brg{};
    QLabel* img_greenbtn = nullptr;
    QLabel* img_whitebtn = nullptr;

    QMenu* BridgeConfig1 = nullptr;
    QAction* NoBTL1 = nullptr;
    QAction* Lowmidbridge1 = nullptr;
    QAction* highmidbridge1 = nullptr;
    QAction* LowmidBTLhighlow1 = nullptr;

    FileDialogSpec dlgOpen_onegrp;
    FileDialogSpec dlgSave_onegrp2pc;
    FileDialogSpec dlgOpen_20grp;
    FileDialogSpec dlgSave_20grp;

    QTimer* tmr_boot = nullptr;
    QTimer* tmr_close_seach = nullptr;
    QTimer* tmr_reflashcomport = nullptr;
    QTimer* tmr_hidreconnect = nullptr;
    QTimer* tmr_disconnect = nullptr;
    QTimer* tmr_prgrsbr = nullptr;
    QTimer* tmr_pulseframe = nullptr;
    QTimer* tmr_apply20grp = nullptr;
    QTimer* tmr_send20grp = nullptr;

    TForm4* Form4 = nullptr; // set by the program entry once the warning window exists

private:
    void CreateControls();       // app/layout.cpp
    void CreateMenuAndDialogs(); // app/layout.cpp
    void CreateTimers();         // app/main_window.cpp
    void CreatePictures();       // app/main_window.cpp
    void TransmitFrame();
    void FillChannelPanel();        // editors/channel_panel.cpp
    void ApplyBridgeMode(int mode); // admin/bridge.cpp

    std::unique_ptr<Dialogs> Dialogs_;
    Timing Timing_;
    StartOptions Options_;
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
