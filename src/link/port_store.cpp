#include "link/port_store.h"

#include "link/network_location.h"

#include <QSettings>

#include <optional>
#include <string>

namespace transport {

namespace {

const QString kNetworkPorts = QStringLiteral("ports/network");

} // namespace

QSettings ProgramSettings() {
    return QSettings(QStringLiteral("tq710prm"), QStringLiteral("tq710prm"));
}

// What the settings file holds may have been edited by hand: an entry that is no location
// is left out, and each gateway is listed once, as the program writes it.
QStringList RememberedNetworkPorts() {
    QStringList ports;
    for (const QString& entry : ProgramSettings().value(kNetworkPorts).toStringList()) {
        const std::optional<std::string> location =
            CanonicalLocation(entry.trimmed().toStdString());
        if (!location)
            continue;
        const QString text = QString::fromStdString(*location);
        if (!ports.contains(text))
            ports << text;
    }
    return ports;
}

void RememberNetworkPorts(const QStringList& locations) {
    QSettings s = ProgramSettings();
    // An empty list removes the key, and reading a missing key gives an empty list again.
    if (locations.isEmpty())
        s.remove(kNetworkPorts);
    else
        s.setValue(kNetworkPorts, locations);
    s.sync();
}

} // namespace transport
