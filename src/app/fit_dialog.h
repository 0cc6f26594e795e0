#pragma once

#include "app/dialogs.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QTableWidget;

// "Import filters into …": the fit of the file's filters band by band, its largest error and
// the design rate the file was made for and, of an Equalizer APO file with sections for
// several channels, the channel taken. Choosing another rate or channel fits the file again.
class FitDialog : public QDialog {
    Q_OBJECT
public:
    explicit FitDialog(FitDialogSetup setup, QWidget* parent = nullptr);

    double rate() const;
    int section() const; // 0 without a choice of sections

    QLabel* lbl_note = nullptr; // hidden when the setup has no note
    QTableWidget* tbl_fit = nullptr;
    QComboBox* cbb_rate = nullptr;
    QComboBox* cbb_section = nullptr; // hidden with fewer than two sections
    QLabel* lbl_error = nullptr;
    QLabel* lbl_leftOut = nullptr;    // hidden where the errors take the whole range
    QLabel* lbl_preamp = nullptr;     // hidden without a preamp
    QLabel* lbl_notApplied = nullptr; // hidden when all of the file is applied

private:
    void showFit();

    FitDialogSetup setup_;
};
