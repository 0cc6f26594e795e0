/*
 * Merges the sources of connectable ports into one list, each entry marked with its origin. System
 * ports and the extra entries go through ComposePortList together, and their origins are then
 * recovered by position; HID devices are appended afterwards. The listing is built anew on each
 * call.
 */
#include "link/port_listing.h"

#include "link/network_location.h"
#include "link/port_names.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <map>
#include <string>

namespace transport {

std::vector<ConnectablePort> ListConnectable(const PortListing& listing) {
    // Keeps the system's details by port name, because ComposePortList hands back only text and
    // location.
    std::map<std::string, QSerialPortInfo> byName;
    std::vector<std::string> names;
    if (listing.systemPorts) {
        for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) {
            names.push_back(p.portName().toStdString());
            byName.emplace(names.back(), p);
        }
    }
    std::vector<PortEntry> extra;
    // Runs parallel to extra: each push to one needs a push to the other, or later entries get the
    // wrong origin.
    std::vector<PortOrigin> origins;
    // A gateway is listed once, in its one written form, however it was given.
    const auto written = [](const QString& p) {
        // A location that does not parse stays as it was typed, so it still appears in the list.
        return LooksLikeNetworkLocation(p.toStdString())
                   ? CanonicalLocation(p.toStdString()).value_or(p.toStdString())
                   : p.toStdString();
    };
    std::vector<std::string> listed;
    for (const QString& p : listing.given) {
        const std::string location = written(p);
        extra.push_back({location, location});
        origins.push_back(PortOrigin::Given);
        listed.push_back(location);
    }
    for (const QString& p : listing.remembered) {
        const std::string location = written(p);
        if (std::find(listed.begin(), listed.end(), location) != listed.end())
            continue;
        extra.push_back({location, location});
        origins.push_back(PortOrigin::Remembered);
        listed.push_back(location);
    }
    if (!listing.demo.isEmpty()) {
        extra.push_back({"DEMO", listing.demo.toStdString()});
        origins.push_back(PortOrigin::Demo);
    }

    // Counted before names is moved from below.
    const std::size_t system = names.size();
    std::vector<ConnectablePort> out;
    const std::vector<PortEntry> composed = ComposePortList(std::move(names), extra);
    for (std::size_t i = 0; i < composed.size(); ++i) {
        ConnectablePort c;
        c.text = QString::fromStdString(composed[i].text);
        c.location = QString::fromStdString(composed[i].location);
        // Relies on ComposePortList returning the system ports first, then the extras in their
        // order, with none dropped. With 3 system ports, entry 4 takes origins[1].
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
    // A null backend leaves HID devices out; otherwise they come last, in the order the backend
    // reports them.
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
