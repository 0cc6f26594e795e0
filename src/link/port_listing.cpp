#include "link/port_listing.h"

#include "link/port_names.h"

#include <QSerialPortInfo>

#include <map>

namespace transport {

std::vector<ConnectablePort> ListConnectable(const PortListing& listing) {
    std::map<std::string, QSerialPortInfo> byName;
    std::vector<std::string> names;
    if (listing.systemPorts) {
        for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) {
            names.push_back(p.portName().toStdString());
            byName.emplace(names.back(), p);
        }
    }
    std::vector<PortEntry> extra;
    std::vector<PortOrigin> origins;
    for (const QString& p : listing.given) {
        extra.push_back({p.toStdString(), p.toStdString()});
        origins.push_back(PortOrigin::Given);
    }
    for (const QString& p : listing.remembered) {
        if (listing.given.contains(p))
            continue;
        extra.push_back({p.toStdString(), p.toStdString()});
        origins.push_back(PortOrigin::Remembered);
    }
    if (!listing.demo.isEmpty()) {
        extra.push_back({"DEMO", listing.demo.toStdString()});
        origins.push_back(PortOrigin::Demo);
    }

    const std::size_t system = names.size();
    std::vector<ConnectablePort> out;
    const std::vector<PortEntry> composed = ComposePortList(std::move(names), extra);
    for (std::size_t i = 0; i < composed.size(); ++i) {
        ConnectablePort c;
        c.text = QString::fromStdString(composed[i].text);
        c.location = QString::fromStdString(composed[i].location);
        if (i < system) {
            c.origin = PortOrigin::System;
            if (const auto it = byName.find(composed[i].text); it != byName.end()) {
                c.systemPath = it->second.systemLocation();
                c.description = it->second.description();
            }
        } else {
            c.origin = origins[i - system];
        }
        out.push_back(std::move(c));
    }
    if (listing.hid) {
        for (const HidDeviceInfo& d : listing.hid->enumerate()) {
            ConnectablePort c;
            c.text = QString::fromStdString(DeviceName(d));
            c.location = QString::fromStdString(d.path);
            c.description = IsTheDeviceKind(d)
                                ? QStringLiteral("USB HID: the window connects to it")
                                : QStringLiteral("USB HID");
            c.origin = PortOrigin::Hid;
            out.push_back(std::move(c));
        }
    }
    return out;
}

} // namespace transport
