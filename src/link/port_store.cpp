/*
 * Keeps one string list under a fixed settings key, opening the settings anew for each call.
 */
#include "link/port_store.h"

#include <QSettings>

namespace transport {

namespace {

const QString kNetworkPorts = QStringLiteral("ports/network");

QSettings ProgramSettings() {
    return QSettings(QStringLiteral("tq710prm"), QStringLiteral("tq710prm"));
}

} // namespace

QStringList RememberedNetworkPorts() {
    return ProgramSettings().value(kNetworkPorts).toStringList();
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
