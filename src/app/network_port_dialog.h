#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;

// "Add network port": a serial device server by host, port and kind (raw TCP or RFC 2217).
// OK keeps the dialog open with the reason while the location does not parse. A whole
// location pasted or typed into Host is taken apart into the fields.
class NetworkPortDialog : public QDialog {
    Q_OBJECT
public:
    explicit NetworkPortDialog(QWidget* parent = nullptr);

    // The location the fields make: "rfc2217://[::1]:2217".
    QString location() const;
    void accept() override;

    QLineEdit* edt_host = nullptr;
    QLineEdit* edt_port = nullptr;
    QComboBox* cbb_kind = nullptr; // 0 raw TCP, 1 RFC 2217
    QLabel* lbl_error = nullptr;

private:
    void TakeLocationApart();
};
