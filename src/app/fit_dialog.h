#pragma once

#include "app/dialogs.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QTableWidget;

// "Import filters into …": the fit of the file's filters band by band, its largest error and
// the design rate the file was made for. Choosing another rate fits the file again.
class FitDialog : public QDialog {
    Q_OBJECT
public:
    explicit FitDialog(FitDialogSetup setup, QWidget* parent = nullptr);

    double rate() const;

    QLabel* lbl_note = nullptr; // hidden when the setup has no note
    QTableWidget* tbl_fit = nullptr;
    QComboBox* cbb_rate = nullptr;
    QLabel* lbl_error = nullptr;
    QLabel* lbl_leftOut = nullptr; // hidden where the errors take the whole range
    QLabel* lbl_preamp = nullptr;  // hidden without a preamp

private:
    void showFit();

    FitDialogSetup setup_;
};
