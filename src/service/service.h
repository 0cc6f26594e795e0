#pragma once

#include "model/unit_status.h"
#include "service/http_server.h"
#include "service/serve_config.h"
#include "session/pacing.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace session {
class DeviceSession;
}

// The control service: it owns the buses, one client session each, polls their units without
// end and answers HTTP/JSON about them through the HTTP front.
//
// A bus is never closed because its units are silent; a transport that goes away (or will
// not open) is opened again after 1, 2, 4 ... up to 30 s, for as long as the service runs.
//
// Served now: GET /v1/units, GET /v1/units/{id} (its status), GET /v1/health and
// GET /v1/openapi.json. The other routes of the table are answered as no route (404) until
// they are built.
namespace service {

// What a bus is doing, for GET /v1/health.
enum class BusHealth { Connecting, Connected, Lost };

// "connecting", "connected", "lost"
const char* BusHealthWord(BusHealth health);

// The waits between two openings of a lost bus: 1, 2, 4 ... s, at most 30 s. `failures` counts
// the openings that failed or links lost in a row, from 1.
int ReopenDelayMs(int failures);

class ControlService : public QObject {
    Q_OBJECT
public:
    // The buses and units of `config`, checked by CheckConfig already; `server` the HTTP
    // front's options (its tokens and limits; the listen address, hosts and origins are the
    // config's), `pacing` the client's waits, `names` the units' names by id (a site's).
    ControlService(ServeConfig config, ServerOptions server, session::Pacing pacing,
                   std::map<int, std::string> names = {}, QObject* parent = nullptr);
    ~ControlService() override;

    // Listens and opens every bus (a bus that will not open is tried again later). The reason
    // when the service cannot listen, or empty.
    std::string start();
    std::uint16_t port() const;

    // Stops answering, ends the polls and closes the buses; stopped() when all is done.
    void stop();

    BusHealth health(std::size_t bus) const;

signals:
    void stopped();

private:
    struct Bus;

    void handle(const http::Request& request, const Caller& who, Reply reply);
    void openBus(Bus& bus);
    void pollBus(Bus& bus);
    void busLost(Bus& bus);
    void finishStopIfDone();
    const model::UnitStatus* unitStatus(int id) const;

    ServeConfig config_;
    session::Pacing pacing_;
    HttpServer* server_ = nullptr;
    std::vector<std::unique_ptr<Bus>> buses_;
    bool stopping_ = false;
    bool serverStopped_ = false;
};

} // namespace service
