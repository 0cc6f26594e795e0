// The bus: its ports, the ids that answer on it, a device's id and its temperature threshold.
#include "commands.h"

#include "interrupt.h"
#include "output.h"

#include "link/hidapi_backend.h"
#include "link/port_listing.h"
#include "link/port_store.h"
#include "model/sensor_scale.h"
#include "model/system_data.h"
#include "protocol/addressing.h"
#include "protocol/assembly.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <unistd.h>

namespace ctl {

namespace {

// The probes of a new id: a reply may be lost or spoilt, and two units on one id would
// answer at once ever after. Not scaled by the test hook, as the search's probes are not.
constexpr int kIdProbes = 3;
constexpr int kIdProbeMs = 300;

const QString kDeviceWide =
    QStringLiteral("changes device-wide data, which every device on the bus would take as its own");

// Device-wide bytes go back only as they came from this device: its own id in byte 3 and a
// threshold the list knows, as the window checks before its system block write.
void CheckSystemData(const Session& s, const model::SystemData& system) {
    const int id = system.bytes[model::SystemData::kDeviceId];
    const int threshold = system.bytes[model::SystemData::kTemperatureThreshold];
    if (id != s.userId())
        Fail(QStringLiteral("the device-wide data of %1 names id %2; nothing was changed")
                 .arg(s.who())
                 .arg(id));
    if (threshold < 0 || threshold >= model::kSensorEntries)
        Fail(QStringLiteral("the device-wide data of %1 holds threshold index %2, which no "
                            "threshold has; nothing was changed")
                 .arg(s.who())
                 .arg(threshold));
}

// Writes the change into the system block, on the device-wide data just read from this unit,
// and reads the device-wide data back from wire id `answersAs`.
model::SystemData WriteSystemBlock(Session& s, int offset, std::uint8_t value,
                                   std::uint8_t answersAs) {
    const session::Result<model::SystemData> now =
        s.run<model::SystemData>([&](session::Done<model::SystemData> d) {
            s.client().writeSystemBlock({{offset, value}}, answersAs, std::move(d));
        });
    if (!now.ok()) {
        if (now.failure.outcome == session::Outcome::Refused)
            Fail(QStringLiteral("%1: the device-wide data would not name a device; nothing was "
                                "changed")
                     .arg(s.who()));
        s.wrote(now.failure.what != QLatin1String("writing"));
        s.failed(now.failure);
    }
    return *now.value;
}

bool AskYes(const QString& question) {
    Ask(question + QStringLiteral(" [y/N]"));
    QTextStream in(stdin);
    const QString line = in.readLine();
    // A terminal echoes the answer; from a pipe it is shown, so the question ends its line.
    if (::isatty(STDIN_FILENO) != 1)
        Note(line);
    const QString answer = line.trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

} // namespace

int RunPorts(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("ports"), 0, 0);
    transport::PortListing listing;
    listing.given = opt.ports;
    // Then the gateways the window remembers, as its port list shows them, and the USB unit.
    listing.remembered = transport::RememberedNetworkPorts();
    transport::HidapiBackend hid;
    listing.hid = &hid;
    QJsonArray json;
    for (const transport::ConnectablePort& p : transport::ListConnectable(listing)) {
        const bool given = p.origin == transport::PortOrigin::Given;
        const bool remembered = p.origin == transport::PortOrigin::Remembered;
        const QString location = p.systemPath.isEmpty() ? p.location : p.systemPath;
        if (opt.json) {
            json.append(QJsonObject{{QStringLiteral("name"), p.text},
                                    {QStringLiteral("location"), location},
                                    {QStringLiteral("description"), p.description},
                                    {QStringLiteral("given"), given},
                                    {QStringLiteral("remembered"), remembered}});
        } else if (given) {
            PrintLine(QStringLiteral("%1  (--port)").arg(location));
        } else if (remembered) {
            PrintLine(QStringLiteral("%1  (network port added in the window)").arg(location));
        } else if (p.origin == transport::PortOrigin::Hid) {
            PrintLine(QStringLiteral("%1  %2 (%3)").arg(location, p.text, p.description));
        } else {
            PrintLine(QStringLiteral("%1  %2").arg(location, p.description).trimmed());
        }
    }
    if (opt.json)
        PrintJsonResult(QStringLiteral("ports"), QJsonValue::Null, QJsonValue::Null, json);
    return kExitOk;
}

int RunSearch(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("search"), 0, 0);
    RefuseBroadcast(opt, QStringLiteral("search"),
                    QStringLiteral("probes one id at a time and counts only that id's answer"));
    Session s(opt);
    const QString& port = s.port();
    const int ids = opt.quick ? protocol::kSearchQuickIds : protocol::kSearchFullIds;
    std::vector<int> found;
    {
        Progress progress(QStringLiteral("search"), ids, opt.quiet);
        bool gone = false;
        int probed = 0;
        const std::vector<int> hits =
            s.must<std::vector<int>>([&](session::Done<std::vector<int>> d) {
                s.client().sweep(
                    ids,
                    [&](int i) {
                        // Told after each probe: one the port's loss cut short is not
                        // counted as searched, and the sweep ends there.
                        if (s.client().portLost()) {
                            gone = true;
                            s.client().cancel();
                            return;
                        }
                        probed = i + 1;
                        progress.show(i + 1);
                    },
                    std::move(d));
            });
        for (int wire : hits)
            found.push_back(wire + 1); // wire id 250 shows as 251, as in the window
        // "after id 7 of 251; answered up to there: 1, 3"
        const auto howFar = [&] {
            QStringList answered;
            for (int id : found)
                answered << QString::number(id);
            return QStringLiteral("after id %1 of %2; ")
                .arg(probed)
                .arg(ids)
                .append(answered.isEmpty()
                            ? QStringLiteral("none answered up to there")
                            : QStringLiteral("answered up to there: ").append(answered.join(", ")));
        };
        if (gone) {
            progress.finish();
            Fail(QStringLiteral("%1 went away during the search, %2").arg(port, howFar()));
        }
        if (Interrupted()) {
            progress.finish();
            InterruptedAfter(howFar());
        }
    }
    if (opt.json) {
        QJsonArray list;
        for (int id : found)
            list.append(id);
        // A search has no one device: the ids that answered are its result.
        PrintJsonResult(QStringLiteral("search"), port, QJsonValue::Null,
                        QJsonObject{{QStringLiteral("port"), port}, {QStringLiteral("ids"), list}});
    } else {
        for (int id : found)
            PrintLine(QString::number(id));
    }
    if (found.empty())
        Fail(QStringLiteral("no device answered on %1").arg(port));
    return kExitOk;
}

int RunSetId(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("set-id"), 1, 1);
    bool ok = false;
    const int id = opt.args.front().toInt(&ok);
    if (!ok || id < model::SystemData::kMinDeviceId || id > model::SystemData::kMaxDeviceId)
        UsageFail(QStringLiteral("set-id: expected a device id from %1 to %2, got \"%3\"")
                      .arg(model::SystemData::kMinDeviceId)
                      .arg(model::SystemData::kMaxDeviceId)
                      .arg(opt.args.front()));
    RefuseBroadcast(opt, QStringLiteral("set-id"), kDeviceWide);
    if (id == opt.userId)
        UsageFail(QStringLiteral("set-id: the device already has id %1").arg(id));

    Session s(opt);
    s.identify();
    CheckSystemData(s, s.readSystemData());
    // Two devices on one id would answer at once: an id that answers is taken, and a spoilt
    // reply cannot tell a free id.
    const auto wanted = static_cast<std::uint8_t>(id - 1);
    const session::Result<protocol::ProbeHeard> heard =
        s.run<protocol::ProbeHeard>([&](session::Done<protocol::ProbeHeard> d) {
            s.client().probeId(wanted, kIdProbes, kIdProbeMs, std::move(d));
        });
    if (!heard.ok()) {
        if (heard.failure.outcome == session::Outcome::Cancelled)
            s.failed(heard.failure);
        s.wrote(false);
    }
    if (*heard.value == protocol::ProbeHeard::Id)
        Fail(QStringLiteral("id %1 is already in use on %2; nothing was changed")
                 .arg(id)
                 .arg(s.port()));
    if (*heard.value == protocol::ProbeHeard::Garbled)
        Fail(QStringLiteral("cannot tell whether id %1 is free on %2: its probes brought spoilt "
                            "bytes; nothing was changed")
                 .arg(id)
                 .arg(s.port()));
    if (!opt.yes) {
        // Nothing is on its way to the device during the question: Ctrl+C ends it at once.
        if (Interrupted())
            s.failed(session::Failure{session::Outcome::Cancelled, {}, 0, {}, 0});
        DefaultInterrupts();
        const bool yes =
            AskYes(QStringLiteral("Give the device %1 the id %2?").arg(s.who()).arg(id));
        CatchInterrupts();
        if (!yes)
            Declined(QStringLiteral("not changed"));
    }

    // The block goes to the old id; from the next frame on the device answers to the new one.
    const model::SystemData now =
        WriteSystemBlock(s, model::SystemData::kDeviceId, static_cast<std::uint8_t>(id), wanted);
    if (now.bytes[model::SystemData::kDeviceId] != id)
        Fail(QStringLiteral("the device answering to id %1 reports id %2")
                 .arg(id)
                 .arg(now.bytes[model::SystemData::kDeviceId]));
    PrintLine(QStringLiteral("device on %1 now has id %2 (was %3)")
                  .arg(s.port())
                  .arg(id)
                  .arg(s.userId()));
    return kExitOk;
}

int RunThreshold(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("threshold"), 1, 1);
    bool ok = false;
    const int degrees = opt.args.front().toInt(&ok);
    const int top = model::SensorTemperature(0);
    const int bottom = model::SensorTemperature(model::kSensorEntries - 1);
    if (!ok || degrees > top || degrees < bottom ||
        (top - degrees) % model::kSensorStepCelsius != 0)
        UsageFail(QStringLiteral("threshold: \"%1\" is none of the thresholds (%2 down to %3 "
                                 "degrees in steps of %4)")
                      .arg(opt.args.front())
                      .arg(top)
                      .arg(bottom)
                      .arg(model::kSensorStepCelsius));
    RefuseBroadcast(opt, QStringLiteral("threshold"), kDeviceWide);
    const int index = (top - degrees) / model::kSensorStepCelsius;

    Session s(opt);
    s.identify();
    const model::SystemData system = s.readSystemData();
    CheckSystemData(s, system);
    const model::SystemData now = WriteSystemBlock(s, model::SystemData::kTemperatureThreshold,
                                                   static_cast<std::uint8_t>(index), s.readId());
    if (now.bytes[model::SystemData::kTemperatureThreshold] != index)
        Fail(QStringLiteral("%1 did not take the threshold").arg(s.who()));
    PrintLine(QStringLiteral("threshold = %1 °C (index %2)").arg(degrees).arg(index));
    return kExitOk;
}

} // namespace ctl
