#pragma once

#include "admin/search_text.h"
#include "model/system_data.h"

#include <QImage>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <string>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// Device administration: broadcast, the device id, the id search with its boxes, the
// monitoring box with the temperature threshold, and the bridge configuration.
struct AdminControls {
    QFrame* rzgrpbx3 = nullptr;
    QPushButton* btn_broadcase = nullptr;
    QFrame* rzgrpbx4 = nullptr;
    QLabel* lbl6 = nullptr;
    QLineEdit* edt22 = nullptr;
    QPushButton* btn46 = nullptr;

    QGroupBox* grp3 = nullptr; // search and file buttons, monitoring
    QPushButton* btn41 = nullptr;
    QPushButton* btn42 = nullptr;
    QFrame* rzgrpbx9 = nullptr;
    QComboBox* cbb_TemperatureThr = nullptr;
    QPushButton* btn_changetermthr = nullptr;
    QLabel* lbl22 = nullptr;
    QLabel* lbl_temperature = nullptr;
    QLabel* lbl24 = nullptr;
    QLabel* lbl_attenuation = nullptr;
    std::array<QLineEdit*, 3> meterEdits{}; // edt1, edt2, edt3

    QFrame* rzgrpbx_searchID = nullptr;
    QLabel* lbl37 = nullptr;
    QProgressBar* rzprgrsbr_searchid = nullptr;
    QPushButton* btn_searchid = nullptr;
    QFrame* rzgrpbx_sch_result = nullptr;
    QLabel* lbl38 = nullptr;
    QPlainTextEdit* mmo_s_result = nullptr;
    QToolButton* btn5 = nullptr;
    QPushButton* btn_s_close = nullptr;

    QMenu* BridgeConfig1 = nullptr;
    QAction* NoBTL1 = nullptr;
    QAction* Lowmidbridge1 = nullptr;
    QAction* highmidbridge1 = nullptr;
    QAction* LowmidBTLhighlow1 = nullptr;
    std::array<QLabel*, 3> img_brg{};
    std::array<QImage, 3> BridgePictures; // straight, from above, from below

    bool SearchCancelled = false;
    // The ids that answered, per port location (the list is re-read every 2 s, so a position
    // may change); kept for "search result".
    std::map<QString, admin::SearchRow> SearchHits;
    // How far the last search got on each of its ports: not reached, would not open (with
    // the system's reason), its link gone or Cancel come after some of its ids.
    std::map<QString, admin::PortSearched> SearchEnds;
    bool SearchRunning = false;
    // Location of the port the link was opened on.
    QString ConnectedPortLocation;
};
