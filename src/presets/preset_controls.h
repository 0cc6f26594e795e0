#pragma once

#include "app/dialogs.h"

#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

// The device's preset slots, the preset file buttons and their dialogs, and the timers of
// the all-groups transfers.
struct PresetControls {
    QFrame* rzgrpbx1 = nullptr;
    QLabel* lbl1 = nullptr;
    QComboBox* cbb_load2dev = nullptr;
    QPushButton* btn_load2dev = nullptr;
    QLabel* lbl2 = nullptr;
    QComboBox* cbb_save2dev = nullptr;
    QLineEdit* edt_save2dev = nullptr;
    QPushButton* btn_save2dev = nullptr;
    QLabel* lbl3 = nullptr;
    QToolButton* btn1 = nullptr;

    QPushButton* btn_save_onegrp2pc = nullptr;
    QPushButton* btn_load_onegrp2pc = nullptr;
    QPushButton* btn_save_20grp2pc = nullptr;
    QPushButton* btn_load_20grp2pc = nullptr;
    QPlainTextEdit* mmo_saveloaddata = nullptr; // out of sight: the record list of the files

    FileDialogSetup dlgOpen_onegrp;
    FileDialogSetup dlgSave_onegrp2pc;
    FileDialogSetup dlgOpen_20grp;
    FileDialogSetup dlgSave_20grp;

    // The record list of a transfer: the records of a file read, or of the replies received
    // for a file to be written, in order. mmo_saveloaddata shows the same lines.
    std::vector<std::string> RecordList;
};
