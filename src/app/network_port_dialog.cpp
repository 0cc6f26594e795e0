/*
 * Builds a serial device server's location from a typed host, a port and a chosen kind, and lets
 * OK close the dialog only once the link layer's parser takes that text.
 */
#include "app/network_port_dialog.h"

#include "link/network_location.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <variant>

NetworkPortDialog::NetworkPortDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgNetworkPort"));
    setWindowTitle(QStringLiteral("Add network port"));
    edt_host = new QLineEdit(this);
    edt_host->setObjectName(QStringLiteral("edt_host"));
    edt_host->setPlaceholderText(QStringLiteral("192.168.1.50"));
    edt_port = new QLineEdit(this);
    edt_port->setObjectName(QStringLiteral("edt_port"));
    edt_port->setPlaceholderText(QStringLiteral("4001"));
    cbb_kind = new QComboBox(this);
    cbb_kind->setObjectName(QStringLiteral("cbb_kind"));
    // The order matters: location() takes index 1 as RFC 2217 and any other index as raw TCP.
    cbb_kind->addItems(
        {QStringLiteral("Raw TCP (tcp://)"), QStringLiteral("RFC 2217 (rfc2217://)")});
    lbl_error = new QLabel(this);
    lbl_error->setObjectName(QStringLiteral("lbl_error"));
    lbl_error->setWordWrap(true);
    lbl_error->hide();

    // Made without a parent; addLayout() below hands it to the outer layout, which then owns it.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Host:"), edt_host);
    form->addRow(QStringLiteral("Port:"), edt_port);
    form->addRow(QStringLiteral("Kind:"), cbb_kind);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &NetworkPortDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NetworkPortDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lbl_error);
    layout->addWidget(buttons);
}

QString NetworkPortDialog::location() const {
    QString host = edt_host->text().trimmed();
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return (cbb_kind->currentIndex() == 1 ? QStringLiteral("rfc2217://")
                                          : QStringLiteral("tcp://")) +
           host + QLatin1Char(':') + edt_port->text().trimmed();
}

void NetworkPortDialog::accept() {
    const auto parsed = transport::ParseNetworkLocation(location().toStdString());
    // The parse result holds a string only on failure, the reason to show; a parsed location is
    // dropped, as location() rebuilds the text from the fields.
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        lbl_error->setText(QString::fromStdString(*why));
        lbl_error->show();
        return;
    }
    QDialog::accept();
}
