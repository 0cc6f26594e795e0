#pragma once

#include <QSettings>
#include <QStringList>

// The network ports the user added in the window, remembered across runs in the program's
// one settings file (organisation and application "tq710prm"); tq710ctl lists them too.
namespace transport {

// The program's one settings file, where the window also keeps its folders and the Units
// window.
QSettings ProgramSettings();

QStringList RememberedNetworkPorts();
void RememberNetworkPorts(const QStringList& locations);

} // namespace transport
