#pragma once

#include "service/access.h"
#include "service/http_request.h"
#include "service/http_response.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTcpServer;

// The control service's HTTP/1.1 front over Qt's TCP server: it reads each connection through
// the request parser (never more than the parser's limits plus one read), applies the access
// rules (Host, Origin, the token, the limits) and hands each admitted request to one handler,
// one request of a connection at a time, answering pipelined requests in order.
namespace service {

struct ServerOptions {
    std::string listen = "127.0.0.1:5380";
    bool tokenFile = false;         // a token file was given (its tokens below; empty: none known)
    std::vector<KnownToken> tokens; // with no token file every request is Open
    std::vector<std::string> allowHosts;
    std::vector<std::string> allowOrigins;
    http::Limits limits;
    int idleTimeoutMs = 30000;       // no whole request within this time closes the connection
    int maxConnections = 64;         // open connections in all
    int maxConnectionsPerToken = 16; // open connections that presented the same token
    double writesPerSecond = 10;     // write requests per token, or per connection when open
    double writeBurst = 20;
    int stopGraceMs = 3000; // how long stop() lets answers in flight finish
    Clock clock;            // for the rate limiter; the steady clock when empty
};

// Who sent a request that was let in: the access its token gives and the key of its limits
// (the token's, or the connection's when the service is open).
struct Caller {
    Access access = Access::Open;
    std::string key;
};

namespace detail {
struct ReplyState;
}

// The answer to one request, given once, now or later (an operation that waits for a device).
// Copies share one answer: the first call sends, later calls are ignored. The connection is
// held weakly: an answer for a connection that has closed meanwhile is dropped.
class Reply {
public:
    Reply() = default;
    explicit Reply(std::shared_ptr<detail::ReplyState> state) : state_(std::move(state)) {}

    void json(int status, const QByteArray& body) const;
    void error(int status, const std::string& message) const;
    // Any answer (a Location or Retry-After header); the front adds Date, CORS and Connection.
    void send(http::Response response) const;

    // Already answered, or its connection closed.
    bool done() const;

private:
    std::shared_ptr<detail::ReplyState> state_;
};

using Handler = std::function<void(const http::Request& request, const Caller& who, Reply reply)>;

class Connection;

class HttpServer : public QObject {
    Q_OBJECT
public:
    HttpServer(ServerOptions options, Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    // Checks the listen address (CheckListen) and listens; the reason when it cannot, or empty.
    // Port 0 lets the system choose a free one (see port()).
    std::string start();
    // The port listened on (the one chosen when started on port 0).
    std::uint16_t port() const;
    bool listening() const;
    int openConnections() const { return static_cast<int>(connections_.size()); }

    // Stops listening and closes idle connections at once; a connection whose request is
    // with the handler gets its answer (with "Connection: close") if it comes within the grace
    // time, and is closed then. stopped() is emitted when every connection has closed.
    void stop();

signals:
    void stopped();

private:
    friend class Connection;

    struct Admission {
        std::optional<http::Response> refusal; // answer this instead of calling the handler
        bool preflight = false;                // a CORS preflight answered with its headers
        Caller caller;
    };

    void accept();
    Admission admit(const http::Request& request, Connection& connection);
    void closed(Connection* connection);
    void finishStop();

    ServerOptions options_;
    Handler handler_;
    HostRules hostRules_;
    Authorizer authorizer_;
    RateLimiter rateLimiter_;
    ConnectionCounter perToken_;
    QTcpServer* server_ = nullptr;
    std::vector<Connection*> connections_;
    std::uint64_t nextConnection_ = 1;
    bool stopping_ = false;
};

} // namespace service
