#include "service/service.h"

#include "service/routes.h"
#include "service/unit_json.h"
#include "session/device_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace service {

namespace {

constexpr int kFirstReopenMs = 1000;
constexpr int kLongestReopenMs = 30000;
// A poll that ended on a link still there starts again after this, never in a busy loop.
constexpr int kRepollMs = 200;

QByteArray Compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

const char* BusHealthWord(BusHealth health) {
    switch (health) {
    case BusHealth::Connecting:
        return "connecting";
    case BusHealth::Connected:
        return "connected";
    case BusHealth::Lost:
        return "lost";
    }
    return "lost";
}

int ReopenDelayMs(int failures) {
    int ms = kFirstReopenMs;
    for (int i = 1; i < failures && ms < kLongestReopenMs; ++i)
        ms *= 2;
    return std::min(ms, kLongestReopenMs);
}

struct ControlService::Bus {
    QString location;
    std::vector<model::UnitIdentity> units;
    std::unique_ptr<session::DeviceSession> session;
    BusHealth health = BusHealth::Connecting;
    int failures = 0;     // openings failed or links lost in a row
    bool polling = false; // a pollUnits of the session has not ended yet
    QTimer* reopen = nullptr;
    // Each unit's latest status, kept across the bus's sessions.
    std::map<int, model::UnitStatus> statuses;
};

ControlService::ControlService(ServeConfig config, ServerOptions server, session::Pacing pacing,
                               std::map<int, std::string> names, QObject* parent)
    : QObject(parent), config_(std::move(config)), pacing_(pacing) {
    server.listen = config_.listen;
    server.allowHosts = config_.allowHosts;
    server.allowOrigins = config_.allowOrigins;
    server_ = new HttpServer(
        std::move(server),
        [this](const http::Request& request, const Caller& who, Reply reply) {
            handle(request, who, std::move(reply));
        },
        this);
    connect(server_, &HttpServer::stopped, this, [this] {
        serverStopped_ = true;
        finishStopIfDone();
    });
    for (const ServeBus& b : config_.buses) {
        auto bus = std::make_unique<Bus>();
        bus->location = QString::fromStdString(b.location);
        for (int id : b.ids) {
            const auto name = names.find(id);
            bus->units.push_back(
                {id, b.location, name == names.end() ? std::string() : name->second});
            bus->statuses[id] = model::UnseenStatus(bus->units.back());
        }
        bus->reopen = new QTimer(this);
        bus->reopen->setSingleShot(true);
        Bus* raw = bus.get();
        connect(bus->reopen, &QTimer::timeout, this, [this, raw] { openBus(*raw); });
        buses_.push_back(std::move(bus));
    }
}

ControlService::~ControlService() {
    // A poll still running ends as its session goes: while its bus is whole, so that its
    // callback sees the session gone and does nothing.
    for (const auto& bus : buses_)
        bus->session.reset();
}

std::string ControlService::start() {
    const std::string problem = server_->start();
    if (!problem.empty())
        return problem;
    // Each bus opens on its own turn of the event loop: a gateway's connection is awaited
    // there, and the first requests are answered meanwhile.
    for (const auto& bus : buses_)
        bus->reopen->start(0);
    return {};
}

std::uint16_t ControlService::port() const {
    return server_->port();
}

BusHealth ControlService::health(std::size_t bus) const {
    return buses_.at(bus)->health;
}

void ControlService::openBus(Bus& bus) {
    if (stopping_)
        return;
    // The session of a link that went away: its poll has ended, on an earlier turn of the
    // event loop, so nothing of it is on the stack.
    bus.session.reset();
    bus.health = BusHealth::Connecting;
    auto s =
        std::make_unique<session::DeviceSession>(pacing_, session::DeviceSession::Role::Client);
    session::DeviceSession* raw = s.get();
    bus.session = std::move(s);
    if (!raw->open(bus.location)) {
        if (bus.session.get() == raw)
            busLost(bus);
        return;
    }
    if (stopping_ || bus.session.get() != raw)
        return;
    bus.health = BusHealth::Connected;
    bus.failures = 0;
    raw->setPolledUnits(bus.units);
    Bus* where = &bus;
    connect(raw, &session::DeviceSession::unitPolled, this,
            [where, raw](const model::UnitStatus& status, const std::vector<model::HealthEvent>&) {
                if (where->session.get() == raw)
                    where->statuses[status.id] = status;
            });
    pollBus(bus);
}

void ControlService::pollBus(Bus& bus) {
    session::DeviceSession* s = bus.session.get();
    bus.polling = true;
    Bus* where = &bus;
    s->pollUnits(false, [this, where, s](const session::Result<session::Nothing>& r) {
        if (where->session.get() != s)
            return; // a session gone meanwhile
        where->polling = false;
        if (stopping_) {
            finishStopIfDone();
            return;
        }
        // Silent units never end a poll; only the link does. Anything else (a poll cut
        // short by the session) starts it again on the same link.
        if (s->portLost() || (!r.ok() && (r.failure.outcome == session::Outcome::PortLost ||
                                          r.failure.outcome == session::Outcome::Ended))) {
            busLost(*where);
            return;
        }
        QTimer::singleShot(kRepollMs, this, [this, where, s] {
            if (!stopping_ && where->session.get() == s && !where->polling)
                pollBus(*where);
        });
    });
}

void ControlService::busLost(Bus& bus) {
    bus.health = BusHealth::Lost;
    // What the units told last stays; they are offline until the bus is back.
    for (auto& [id, status] : bus.statuses)
        if (status.online)
            status = model::UnansweredStatus(status);
    ++bus.failures;
    if (!stopping_)
        bus.reopen->start(ReopenDelayMs(bus.failures));
}

void ControlService::stop() {
    if (stopping_)
        return;
    stopping_ = true;
    for (const auto& bus : buses_) {
        bus->reopen->stop();
        if (bus->session)
            bus->session->cancel();
    }
    server_->stop();
    finishStopIfDone();
}

void ControlService::finishStopIfDone() {
    if (!stopping_ || !serverStopped_)
        return;
    for (const auto& bus : buses_)
        if (bus->polling)
            return;
    for (const auto& bus : buses_)
        if (bus->session)
            bus->session->closeLink();
    serverStopped_ = false; // told once
    emit stopped();
}

const model::UnitStatus* ControlService::unitStatus(int id) const {
    for (const auto& bus : buses_) {
        const auto it = bus->statuses.find(id);
        if (it != bus->statuses.end())
            return &it->second;
    }
    return nullptr;
}

void ControlService::handle(const http::Request& request, const Caller&, Reply reply) {
    const routes::Match match =
        routes::MatchRoute(request.method, request.path, config_.allowAdmin);
    if (!match.ok()) {
        http::Response r = http::ErrorResponse(match.status, match.error, false);
        if (match.status == 405)
            r.headers.push_back({"Allow", match.allow});
        reply.send(std::move(r));
        return;
    }
    switch (match.route->name) {
    case routes::RouteName::ListUnits: {
        QJsonArray units;
        for (const auto& bus : buses_)
            for (const model::UnitIdentity& u : bus->units)
                units.append(UnitJson(bus->statuses.at(u.id)));
        reply.json(200, Compact({{QStringLiteral("units"), units}}));
        return;
    }
    case routes::RouteName::GetUnit: {
        const model::UnitStatus* status = unitStatus(match.id);
        if (!status) {
            std::string message = "no such unit: ";
            message.append(std::to_string(match.id));
            reply.error(404, message);
            return;
        }
        reply.json(200, Compact(UnitJson(*status)));
        return;
    }
    case routes::RouteName::Health: {
        QJsonArray buses;
        bool allConnected = true;
        for (const auto& bus : buses_) {
            QJsonArray ids;
            for (const model::UnitIdentity& u : bus->units)
                ids.append(u.id);
            allConnected = allConnected && bus->health == BusHealth::Connected;
            buses.append(QJsonObject{
                {QStringLiteral("location"), bus->location},
                {QStringLiteral("state"), QString::fromLatin1(BusHealthWord(bus->health))},
                {QStringLiteral("units"), ids}});
        }
        reply.json(
            200, Compact({{QStringLiteral("ok"), allConnected}, {QStringLiteral("buses"), buses}}));
        return;
    }
    case routes::RouteName::OpenApi:
        reply.json(200, QByteArray::fromStdString(routes::OpenApiDocument(config_.allowAdmin)));
        return;
    default:
        // Routes of the table that this service does not answer yet: no route, as the router
        // words it.
        std::string message = "no such route: ";
        message.append(request.method).append(" ").append(request.path);
        reply.error(404, message);
        return;
    }
}

} // namespace service
