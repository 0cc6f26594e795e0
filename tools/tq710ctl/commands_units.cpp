// Many units at once: status reads each listed unit once, watch keeps an eye on them until
// interrupted. Every bus has a device session of its own, all polled side by side in the one
// event loop; the schedule of each bus is the session's.
#include "commands.h"

#include "interrupt.h"
#include "output.h"
#include "unit_view.h"

#include "service/unit_json.h"

#include "site/site_file.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <map>
#include <memory>
#include <utility>

namespace ctl {

namespace {

// How soon a running poll notices Ctrl+C.
constexpr int kInterruptCheckMs = 50;
const QString kReadsOnly = QStringLiteral("only reads from the units");

} // namespace

std::vector<PolledBus> SiteBuses(const QString& path) {
    const site::SiteReading reading = site::ReadSiteFile(path.toStdString());
    if (!reading.site) {
        QStringList problems;
        for (const site::SiteProblem& p : reading.problems)
            problems << QString::fromStdString(site::ProblemText(p));
        const QString text = problems.join(QStringLiteral("; "));
        // A file that would not open is named by the reader already.
        if (text.contains(path))
            Fail(text);
        Fail(QStringLiteral("%1: %2").arg(path, text));
    }
    std::vector<PolledBus> buses;
    for (const site::Bus& b : reading.site->buses) {
        PolledBus bus{QString::fromStdString(b.location), {}};
        for (const site::Unit& u : reading.site->units)
            if (u.bus == b.name)
                bus.units.push_back({u.id, b.location, u.name});
        if (!bus.units.empty())
            buses.push_back(std::move(bus));
    }
    if (buses.empty())
        Fail(QStringLiteral("%1: the site has no units").arg(path));
    return buses;
}

namespace {

// The buses and units a command polls: the site's, or those of --ids (else --id) on the port.
std::vector<PolledBus> BusesOf(const Options& opt, const QString& command) {
    ExpectArgs(opt, command, 0, 0);
    RefuseBroadcast(opt, command, kReadsOnly);
    if (!opt.site.isEmpty()) {
        if (!opt.ports.isEmpty())
            UsageFail(
                QStringLiteral("%1: --site gives the buses; give no --port with it").arg(command));
        return SiteBuses(opt.site);
    }
    PolledBus bus{ChoosePort(opt), {}};
    const std::vector<int> ids = opt.ids.empty() ? std::vector<int>{opt.userId} : opt.ids;
    for (int id : ids)
        bus.units.push_back({id, bus.location.toStdString(), {}});
    return {std::move(bus)};
}

int UnitCount(const std::vector<PolledBus>& buses) {
    int n = 0;
    for (const PolledBus& b : buses)
        n += static_cast<int>(b.units.size());
    return n;
}

QString Units(int n) {
    return n == 1 ? QStringLiteral("1 unit") : QStringLiteral("%1 units").arg(n);
}

// The buses' sessions, each polling its units, until each poll has ended.
class Poller {
public:
    using Told = std::function<void(std::size_t bus, const model::UnitStatus&,
                                    const std::vector<model::HealthEvent>&)>;

    Poller(const Options& opt, const std::vector<PolledBus>& buses, int leastIntervalMs,
           Told told) {
        // From the first frame on, Ctrl+C ends the polls between two requests.
        CatchInterrupts();
        for (std::size_t i = 0; i < buses.size(); ++i) {
            auto s = std::make_unique<session::DeviceSession>(opt.timing,
                                                              session::DeviceSession::Role::Client);
            if (!s->open(buses[i].location))
                Fail(s->openFailureLine());
            s->setPolledUnits(buses[i].units, leastIntervalMs);
            QObject::connect(s.get(), &session::DeviceSession::unitPolled,
                             [told, i](const model::UnitStatus& status,
                                       const std::vector<model::HealthEvent>& events) {
                                 if (told)
                                     told(i, status, events);
                             });
            locations_.push_back(buses[i].location);
            sessions_.push_back(std::move(s));
        }
    }

    // Polls every bus, once or until interrupted. False when interrupted; a bus whose link
    // went away ends the command.
    bool run(bool once) {
        QEventLoop loop;
        std::size_t running = sessions_.size();
        std::optional<std::pair<std::size_t, session::Failure>> failed;
        for (std::size_t i = 0; i < sessions_.size(); ++i)
            sessions_[i]->pollUnits(once, [&, i](const session::Result<session::Nothing>& r) {
                --running;
                if (!r.ok() && r.failure.outcome != session::Outcome::Cancelled && !failed) {
                    // One bus lost ends the whole: the others stop at their next request.
                    failed.emplace(i, r.failure);
                    for (const auto& s : sessions_)
                        s->cancel();
                }
                loop.quit();
            });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (Interrupted())
                for (const auto& s : sessions_)
                    s->cancel();
        });
        watch.start(kInterruptCheckMs);
        while (running > 0)
            loop.exec();
        if (failed) {
            const QString& where = locations_[failed->first];
            const session::Failure& f = failed->second;
            if (f.outcome == session::Outcome::PortLost)
                Fail(QStringLiteral("%1 went away (%2)").arg(where, f.what));
            Fail(QStringLiteral("polling on %1 ended (%2)").arg(where, f.what));
        }
        return !Interrupted();
    }

    // Every unit's status, bus by bus, in the order listed.
    std::vector<model::UnitStatus> statuses() const {
        std::vector<model::UnitStatus> all;
        for (const auto& s : sessions_)
            for (const model::UnitStatus& u : s->polls().statuses())
                all.push_back(u);
        return all;
    }

private:
    std::vector<std::unique_ptr<session::DeviceSession>> sessions_;
    std::vector<QString> locations_;
};

QJsonValue BusOfOutput(const std::vector<PolledBus>& buses) {
    return buses.size() == 1 ? QJsonValue(buses.front().location) : QJsonValue(QJsonValue::Null);
}

} // namespace

int RunStatus(const Options& opt) {
    const std::vector<PolledBus> buses = BusesOf(opt, QStringLiteral("status"));
    Poller poller(opt, buses, 0, {});
    if (!poller.run(true))
        throw Failure(kExitInterrupted,
                      QStringLiteral("interrupted before every unit was read; nothing was "
                                     "printed"));
    const std::vector<model::UnitStatus> units = poller.statuses();
    if (opt.json) {
        QJsonArray list;
        for (const model::UnitStatus& u : units)
            list.append(service::UnitJson(u));
        PrintJsonResult(QStringLiteral("status"), BusOfOutput(buses), QJsonValue::Null, list);
    } else {
        std::fputs(UnitTable(units).toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
    QStringList offline;
    for (const model::UnitStatus& u : units)
        if (!u.online)
            offline << QString::number(u.id);
    if (offline.isEmpty())
        return kExitOk;
    Note(QStringLiteral("tq710ctl: %1 of %2 offline: %3")
             .arg(offline.size())
             .arg(Units(static_cast<int>(units.size())))
             .arg(offline.join(QStringLiteral(", "))));
    return kExitFailure;
}

int RunWatch(const Options& opt) {
    const std::vector<PolledBus> buses = BusesOf(opt, QStringLiteral("watch"));
    // What was last shown of each unit, bus by bus: a unit not heard yet as such.
    std::vector<std::map<int, model::UnitStatus>> shown(buses.size());
    for (std::size_t b = 0; b < buses.size(); ++b)
        for (const model::UnitIdentity& u : buses[b].units)
            shown[b][u.id] = model::UnseenStatus(u);

    const auto print = [&](const QString& event, const model::UnitStatus& s) {
        const QString time = IsoTime(std::chrono::system_clock::now());
        if (opt.json) {
            QJsonObject o{{QStringLiteral("time"), time}, {QStringLiteral("event"), event}};
            const QJsonObject unit = service::UnitJson(s);
            for (auto it = unit.begin(); it != unit.end(); ++it)
                o[it.key()] = it.value();
            PrintJsonResult(QStringLiteral("watch"), QString::fromStdString(s.bus), s.id, o, true);
            return;
        }
        PrintLine(QStringLiteral("%1  %2  %3  %4").arg(time, UnitWho(s), event, UnitSummary(s)));
    };
    const auto told = [&](std::size_t bus, const model::UnitStatus& s,
                          const std::vector<model::HealthEvent>& events) {
        model::UnitStatus& last = shown[bus][s.id];
        // A health event is told by its word; any other change of what the unit told (its
        // temperature, its preset's name read) as a change.
        for (model::HealthEvent e : events)
            print(EventWord(e), s);
        if (events.empty() && WithoutLastSeen(last) != WithoutLastSeen(s))
            print(QStringLiteral("change"), s);
        last = s;
    };

    Poller poller(opt, buses, opt.intervalMs, told);
    QElapsedTimer watched;
    watched.start();
    poller.run(false);
    throw Failure(kExitInterrupted,
                  QStringLiteral("interrupted; watched %1 for %2 s")
                      .arg(Units(UnitCount(buses)))
                      .arg(static_cast<double>(watched.elapsed()) / 1000.0, 0, 'f', 1));
}

} // namespace ctl
