#include "app/network_port_dialog.h"

#include "link/network_location.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSizePolicy>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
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
    cbb_kind->addItems(
        {QStringLiteral("Raw TCP (tcp://)"), QStringLiteral("RFC 2217 (rfc2217://)")});
    lbl_error = new QLabel(this);
    lbl_error->setObjectName(QStringLiteral("lbl_error"));
    lbl_error->setWordWrap(true);
    // A message takes the room it needs below the fields instead of squeezing them.
    lbl_error->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    lbl_error->hide();
    // A whole location pasted into Host goes into the three fields.
    connect(edt_host, &QLineEdit::textEdited, this, [this] { TakeLocationApart(); });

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
    // Never smaller than the fields and the message need: the dialog grows when one appears.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumWidth(fontMetrics().averageCharWidth() * 48);
}

// "tcp://192.168.1.50:4001", "rfc2217://[::1]:2217/" or "192.168.1.50:4001" in Host: the
// scheme picks the kind, and the host and the port go to their fields. Anything else stays
// as it is, for OK to judge.
void NetworkPortDialog::TakeLocationApart() {
    const std::string text = edt_host->text().trimmed().toStdString();
    std::variant<transport::NetworkLocation, std::string> parsed;
    if (transport::LooksLikeNetworkLocation(text)) {
        parsed = transport::ParseNetworkLocation(text);
    } else {
        // A host and a port without a scheme: one colon, or an IPv6 literal in brackets.
        const std::size_t colons =
            static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
        const bool bracketed =
            !text.empty() && text.front() == '[' && text.find("]:") != std::string::npos;
        if (colons != 1 && !bracketed)
            return;
        std::string scheme = cbb_kind->currentIndex() == 1 ? "rfc2217://" : "tcp://";
        scheme.append(text);
        parsed = transport::ParseNetworkLocation(scheme);
    }
    const auto* where = std::get_if<transport::NetworkLocation>(&parsed);
    if (!where)
        return;
    cbb_kind->setCurrentIndex(where->kind == transport::NetworkLocation::Kind::Rfc2217 ? 1 : 0);
    edt_host->setText(QString::fromStdString(where->host));
    edt_port->setText(QString::number(where->port));
}

QString NetworkPortDialog::location() const {
    QString host = edt_host->text().trimmed();
    // A location left whole in Host (one that did not parse) is judged as it was given.
    if (transport::LooksLikeNetworkLocation(host.toStdString()))
        return host;
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const QString given =
        (cbb_kind->currentIndex() == 1 ? QStringLiteral("rfc2217://") : QStringLiteral("tcp://")) +
        host + QLatin1Char(':') + edt_port->text().trimmed();
    // Written the one way every list compares it by.
    const auto parsed = transport::ParseNetworkLocation(given.toStdString());
    if (const auto* where = std::get_if<transport::NetworkLocation>(&parsed))
        return QString::fromStdString(transport::LocationText(*where));
    return given;
}

void NetworkPortDialog::accept() {
    TakeLocationApart();
    const auto parsed = transport::ParseNetworkLocation(location().toStdString());
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        lbl_error->setText(QString::fromStdString(*why));
        lbl_error->show();
        // Room for the whole message at the dialog's width.
        if (isVisible()) {
            layout()->invalidate();
            const int needed = layout()->hasHeightForWidth()
                                   ? layout()->totalHeightForWidth(width())
                                   : layout()->totalSizeHint().height();
            resize(width(), std::max(height(), needed));
        }
        return;
    }
    lbl_error->hide();
    QDialog::accept();
}
