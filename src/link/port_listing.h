#pragma once

#include "link/hid_backend.h"

#include <QString>
#include <QStringList>

#include <vector>

// The one listing of what can be connected, as every program offers it: the system's serial
// ports (sorted case-insensitively, COM10 before COM2), then the ports given on the command
// line in the order given, then the gateways the user added in the window, then the demo
// unit, then the HID devices of a backend asked for them. The window's COM list (its serial
// part), tq710ctl ports and its choice of a port, and the id searches all take it from here.
namespace transport {

enum class PortOrigin { System, Given, Remembered, Demo, Hid };

struct ConnectablePort {
    QString text;        // what a list shows
    QString location;    // what is opened: a system port's name, a device path, a gateway
    QString systemPath;  // for a system port, its device path
    QString description; // for a system port, what the system says of it
    PortOrigin origin = PortOrigin::System;
};

struct PortListing {
    bool systemPorts = true;   // the machine's own serial ports
    QStringList given;         // --port, in order
    QStringList remembered;    // gateways added in the window; those given are not listed twice
    QString demo;              // the demo unit's location, listed last as "DEMO", if any
    HidBackend* hid = nullptr; // its HID devices by name, the USB unit among them
};

std::vector<ConnectablePort> ListConnectable(const PortListing& listing);

} // namespace transport
