// serve: the control service in the foreground, until SIGTERM or Ctrl+C. Everything it does is
// the service library's; this is its front: the options read into a configuration, the checks
// that refuse to start, and the stop.
#include "commands.h"

#include "interrupt.h"
#include "output.h"

#include "service/access.h"
#include "service/serve_config.h"
#include "service/service.h"

#include <QEventLoop>
#include <QTimer>

#include <map>
#include <string>

namespace ctl {

namespace {

// How soon a signal is noticed, and how long the stop may take before the command ends anyway.
constexpr int kInterruptCheckMs = 50;
// Counted from the moment the signal is noticed, not from when it arrives, so the check interval
// comes on top.
constexpr int kLongestStopMs = 4000;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The ids a bus without --ids is polled for: those the quick search probes first.
std::vector<int> QuickIds() {
    std::vector<int> ids;
    for (int id = 1; id <= 11; ++id)
        ids.push_back(id);
    return ids;
}

} // namespace

// Turns the options into a checked configuration, starts the service on it and runs an event loop
// until the service has stopped or the deadline passes. All usage errors come before the service
// is built, so a bad option never opens a listener.
int RunServe(const Options& opt) {
    const QString command = QStringLiteral("serve");
    ExpectArgs(opt, command, 0, 0);
    RefuseBroadcast(opt, command, QStringLiteral("owns the buses and names every unit by its id"));

    service::ServeConfig config;
    // Keyed by id alone, across all buses. Only a site file fills it, and units without a name
    // there get no entry.
    std::map<int, std::string> names;
    if (!opt.site.isEmpty()) {
        if (!opt.ports.isEmpty())
            UsageFail(QStringLiteral("serve: --site gives the buses; give no --port with it"));
        config.sitePath = opt.site.toStdString();
        for (const PolledBus& b : SiteBuses(opt.site)) {
            service::ServeBus bus{b.location.toStdString(), {}};
            for (const model::UnitIdentity& u : b.units) {
                bus.ids.push_back(u.id);
                if (!u.name.empty())
                    names[u.id] = u.name;
            }
            config.buses.push_back(std::move(bus));
        }
    } else {
        if (opt.ports.isEmpty())
            UsageFail(QStringLiteral("serve: give the buses with --port LOCATION (repeatable) or "
                                     "--site FILE"));
        // Every port gets the same list of ids; --ids cannot give one bus a list of its own, while
        // a site file can.
        const std::vector<int> ids = opt.ids.empty() ? QuickIds() : opt.ids;
        for (const QString& p : opt.ports)
            config.buses.push_back({p.toStdString(), ids});
    }
    config.listen = opt.listen.toStdString();
    config.tokenFile = opt.tokenFile.toStdString();
    config.allowAdmin = opt.allowAdmin;
    for (const QString& o : opt.allowOrigins) {
        if (const std::string why = service::AllowOriginProblem(o.toStdString()); !why.empty())
            UsageFail(QStringLiteral("--allow-origin: ") + Q(why));
        config.allowOrigins.push_back(o.toStdString());
    }
    for (const QString& h : opt.allowHosts) {
        if (const std::string why = service::AllowHostProblem(h.toStdString()); !why.empty())
            UsageFail(QStringLiteral("--allow-host: ") + Q(why));
        config.allowHosts.push_back(h.toStdString());
    }
    if (const auto why = service::CheckConfig(config))
        UsageFail(QStringLiteral("serve: ") + Q(*why));
    // Whether an address is acceptable is judged together with whether a token file is named. The
    // parsed result is kept, as its host goes into the start message.
    const service::ListenParse listen =
        service::CheckListen(config.listen, !config.tokenFile.empty());
    if (!listen.ok())
        UsageFail(QStringLiteral("--listen: ") + Q(listen.error));

    service::ServerOptions server;
    if (!config.tokenFile.empty()) {
        service::TokenFile tokens = service::ReadTokenFile(config.tokenFile);
        if (!tokens.ok())
            UsageFail(QStringLiteral("--token-file: ") + Q(tokens.error));
        // A file that reads without error but lists nothing is refused too, so a named token file
        // never leads to a service with an empty token list.
        if (tokens.tokens.empty())
            UsageFail(QStringLiteral("--token-file: %1 holds no token").arg(opt.tokenFile));
        server.tokenFile = true;
        server.tokens = std::move(tokens.tokens);
    }

    // From here on SIGTERM and Ctrl+C stop the service between two frames.
    CatchInterrupts();
    // server is moved from here and must not be used afterwards.
    service::ControlService control(config, std::move(server), opt.timing, names);
    if (const std::string why = control.start(); !why.empty())
        Fail(QStringLiteral("cannot listen on %1: %2").arg(opt.listen, Q(why)));
    int units = 0;
    // Counts the ids to be polled, not units that have answered: two ports without --ids give 2 ×
    // 11 = 22.
    for (const service::ServeBus& b : config.buses)
        units += static_cast<int>(b.ids.size());
    Note(QStringLiteral("tq710ctl: serving %1 unit(s) on %2 bus(es) at http://%3")
             .arg(units)
             .arg(config.buses.size())
             .arg(Q(listen.address->host) + QLatin1Char(':') + QString::number(control.port())));

    QEventLoop loop;
    bool stopped = false;
    // Sets the flag that tells a finished stop from an expired deadline, as both end the same
    // loop. The loop is the context object and is destroyed before control, so this lambda is not
    // called while control is being destroyed.
    QObject::connect(&control, &service::ControlService::stopped, &loop, [&] {
        stopped = true;
        loop.quit();
    });
    QTimer watch;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (!Interrupted())
            return;
        // The watch ends first so that the stop is asked for once and the deadline is not
        // restarted at each tick. The deadline runs before control.stop() is called, so the wait
        // is already limited.
        watch.stop();
        deadline.start(kLongestStopMs);
        control.stop();
    });
    watch.start(kInterruptCheckMs);
    loop.exec();
    // Either way of stopping returns kExitOk; only the note tells them apart.
    Note(stopped ? QStringLiteral("tq710ctl: serve stopped; every bus closed")
                 : QStringLiteral("tq710ctl: serve stopped; a bus did not finish its frame in "
                                  "time and was closed"));
    return kExitOk;
}

} // namespace ctl
