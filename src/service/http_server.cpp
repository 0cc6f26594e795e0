/*
 * Runs the HTTP front on Qt's event loop: it listens, gives each client a Connection, and passes
 * admitted requests to the handler. A Connection feeds its socket's bytes to a parser and has one
 * request at a time with the handler; HttpServer::admit() first checks host, origin, token,
 * connection cap and write rate. The handler answers through a Reply, at once or later, and shared
 * ReplyState tells whether that answer is still wanted. Every connection ends in finish(), which
 * reports to HttpServer::closed(), where counts are released and a pending stop is completed.
 * Closing is done in steps, so that the last answer reaches a client that is still sending.
 */
#include "service/http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string_view>

namespace service {

namespace {

// What one read takes from a socket at most, and what Qt may hold for us beyond it: with the
// parser's own bound, the bytes a connection holds stay within its limits plus these.
constexpr qint64 kReadChunk = 16 * 1024;
constexpr qint64 kSocketBuffer = 4 * kReadChunk;
// How long a closing connection may take to hand its last answer to a peer that does not read,
// and how much it reads and drops meanwhile: closing a socket with bytes unread resets the
// connection, and a client still sending a refused body would lose the answer with it.
constexpr int kCloseTimeoutMs = 3000;
constexpr qint64 kLingerBytes = 16 * 1024 * 1024;

bool IsWrite(std::string_view method) {
    // Compared with case, as methods are; these are the requests that admit() charges to the rate
    // limiter.
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// Adds what a client needs to act on a refusal: the scheme to authenticate with on 401, and the
// wait when the refusal names one.
http::Response Refused(const Refusal& refusal, bool close) {
    http::Response response = http::ErrorResponse(refusal.status, refusal.message, close);
    if (refusal.status == 401) {
        response.headers.push_back({"WWW-Authenticate", "Bearer"});
    }
    if (refusal.retryAfter > 0) {
        response.headers.push_back({"Retry-After", std::to_string(refusal.retryAfter)});
    }
    return response;
}

} // namespace

// One client's connection: its socket, its parser and the request with the handler.
class Connection : public QObject {
public:
    Connection(HttpServer* server, QTcpSocket* socket, std::uint64_t number,
               const http::Limits& limits)
        : QObject(server), server_(server), socket_(socket), parser_(limits),
          key_(ConnectionKey(number)) {
        // The server owns the connection and the connection owns its socket, so deleting either
        // owner deletes what hangs below it.
        socket_->setParent(this);
        // Once this much is unread Qt stops reading from the system, and TCP's flow control then
        // holds the sender back while a handler is busy.
        socket_->setReadBufferSize(kSocketBuffer);
        idle_.setSingleShot(true);
        connect(&idle_, &QTimer::timeout, this, [this] { idleTimeout(); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { pump(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            // While closing, the write side may be ended only when Qt's own buffer is empty;
            // shutting down sooner would cut the answer short.
            if (closing_ && socket_->bytesToWrite() == 0) {
                endSending();
            }
        });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { finish(); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            // An error that leaves the socket connected is not the end. One that does end it may
            // come with disconnected as well, which finish() allows for.
            if (socket_->state() == QAbstractSocket::UnconnectedState) {
                finish();
            }
        });
        // Started here and after each answer, not on each read, so a peer that sends byte by byte
        // still has one timeout for its whole request.
        idle_.start(server_->options_.idleTimeoutMs);
    }

    const std::string& key() const { return key_; }
    bool busy() const { return busy_; }
    int token = -1;       // the token counted against its connection cap, once one is seen
    bool counted = false; // this connection is counted under its token's key
    bool corsNow = false; // the request with the handler gets CORS headers
    std::vector<http::Header> cors;

    // Sends an answer (the handler's or a refusal) for the request in hand.
    void answer(http::Response response) {
        // Nothing more may be written once a last answer is under way.
        if (finished_ || closing_) {
            return;
        }
        busy_ = false;
        // From here a Reply still holding the old state no longer matches, so it cannot answer the
        // next request.
        current_.reset();
        // Set by admit() for this request, so refusals carry them too; cleared so that the next
        // request starts with none.
        for (const http::Header& header : cors) {
            response.headers.push_back(header);
        }
        cors.clear();
        // While the server stops, a request already with the handler still gets its answer, and
        // the connection closes behind it.
        if (server_->stopping_) {
            response.close = true;
        }
        response.date = http::HttpDate(std::time(nullptr));
        write(response);
        if (response.close) {
            closeAfterWrite();
            return;
        }
        idle_.start(server_->options_.idleTimeoutMs);
        // Bytes already buffered raise no new readyRead, so pipelined requests need this call. It
        // is queued because a handler may answer before it returns, with pump() still on the
        // stack.
        QMetaObject::invokeMethod(
            this, [this] { pump(); }, Qt::QueuedConnection);
    }

    // Sends a refusal of the connection itself and closes.
    void refuse(int status, const std::string& message) {
        write(http::ErrorResponse(status, message, true));
        closeAfterWrite();
    }

    void close() {
        if (!finished_) {
            // abort() drops unsent bytes and may itself reach finish() through the disconnected
            // signal; the call below then returns at once.
            socket_->abort();
            finish();
        }
    }

    void closeAfterWrite() {
        if (closing_ || finished_) {
            return;
        }
        // From now on pump() takes no more requests and only drains.
        closing_ = true;
        busy_ = false;
        idle_.start(kCloseTimeoutMs); // then aborted, if the peer never takes the answer
        // With nothing left to write, bytesWritten will not come to trigger this step.
        if (socket_->bytesToWrite() == 0) {
            endSending();
        }
    }

    // The request with the handler, so that its answer knows it is still wanted.
    std::shared_ptr<detail::ReplyState> current_;

private:
    // The answer has gone to the system: end our side of the stream and drop what the peer
    // still sends until it closes its side, or the time or the byte bound is up.
    void endSending() {
        if (sendingEnded_ || finished_) {
            return;
        }
        sendingEnded_ = true;
        // Done on the descriptor because QTcpSocket has no call that ends only the sending side.
        // The peer sees the end of the stream while we can still read.
        if (::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR) != 0) {
            close();
            return;
        }
        // Bytes that arrived earlier will not be signalled again, so they are dropped now; later
        // ones come through pump().
        drain();
    }

    void drain() {
        char scrap[kReadChunk];
        while (!finished_ && socket_->bytesAvailable() > 0) {
            const qint64 got = socket_->read(scrap, sizeof scrap);
            if (got <= 0) {
                break;
            }
            // Counted over the whole linger, not per call, so a steady sender reaches the bound as
            // well.
            lingered_ += got;
            if (lingered_ > kLingerBytes) {
                close();
                return;
            }
        }
    }

    void write(const http::Response& response) {
        const std::string bytes = http::WriteResponse(response);
        socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    // Takes whole requests from the parser, one at a time, reading more only when it has none.
    void pump() {
        // The first signal handler's job changes with closing_: incoming bytes are then discarded
        // unparsed.
        if (closing_) {
            drain();
            return;
        }
        while (!busy_ && !closing_ && !finished_) {
            // The parser is asked before the socket, as it may already hold further pipelined
            // requests.
            if (std::optional<http::Request> request = parser_.next()) {
                idle_.stop();
                // Set before dispatch(), because the handler may answer inside it and answer()
                // clears the flag. If it does, the loop goes on to the next request; if not, it
                // ends here until the answer comes.
                busy_ = true;
                dispatch(std::move(*request));
                continue;
            }
            if (parser_.error()) {
                write(http::ErrorResponse(*parser_.error()));
                closeAfterWrite();
                return;
            }
            if (parser_.finished()) {
                closeAfterWrite();
                return;
            }
            // Reached only when no whole request is there, so a client whose body came along with
            // its head gets no interim answer.
            if (parser_.takeContinue()) {
                static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                socket_->write(kContinue.data(), static_cast<qint64>(kContinue.size()));
            }
            if (socket_->bytesAvailable() <= 0) {
                return;
            }
            // One chunk at a time, with the parser run in between, so an oversized request is
            // refused before more of it is read.
            const QByteArray chunk = socket_->read(kReadChunk);
            parser_.feed(
                std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
        }
    }

    void dispatch(http::Request request);

    void idleTimeout() {
        // The time for the peer to take the answer and close its side is up.
        if (closing_) {
            close();
            return;
        }
        if (busy_) {
            return;
        }
        // A client that has begun a request is told why it is cut off; one that sits idle between
        // requests is closed without a word.
        if (parser_.midRequest()) {
            write(http::ErrorResponse(408, "no whole request in time", true));
            closeAfterWrite();
        } else {
            close();
        }
    }

    void finish() {
        // Several signals and close() can all lead here, but the server must be told once.
        if (finished_) {
            return;
        }
        finished_ = true;
        idle_.stop();
        current_.reset();
        server_->closed(this);
        // Deleted later, since this may run inside a signal of the socket or within pump(), which
        // both still use the object.
        deleteLater();
    }

    HttpServer* server_;
    QTcpSocket* socket_;
    http::RequestParser parser_;
    std::string key_;
    QTimer idle_;
    bool busy_ = false;
    bool closing_ = false;
    bool finished_ = false;
    bool sendingEnded_ = false;
    qint64 lingered_ = 0;
};

namespace detail {

// Shared by a Connection and the Reply given to the handler, so it can outlive the connection; the
// QPointer turns null when that is deleted. keepAlive is kept here because the request itself is
// gone once dispatch() returns.
struct ReplyState {
    QPointer<Connection> connection;
    bool keepAlive = true;
    bool done = false;
};

} // namespace detail

void Connection::dispatch(http::Request request) {
    HttpServer::Admission admission = server_->admit(request, *this);
    if (admission.refusal) {
        // Also the way a CORS preflight gets its 204, which admit() places in refusal.
        answer(std::move(*admission.refusal));
        return;
    }
    auto state = std::make_shared<detail::ReplyState>();
    state->connection = this;
    state->keepAlive = request.keepAlive;
    // Set before the handler runs, because an immediate reply is accepted only if it matches
    // current_.
    current_ = state;
    // The request is local to this function, so a handler that answers later must keep its own
    // copy of what it needs.
    server_->handler_(request, admission.caller, Reply(state));
}

// --- Reply ----------------------------------------------------------------------------------

void Reply::json(int status, const QByteArray& body) const {
    http::Response response;
    response.status = status;
    response.body.assign(body.constData(), static_cast<std::size_t>(body.size()));
    send(std::move(response));
}

// Asks for no close itself; send() adds one when the request did not keep the connection alive.
void Reply::error(int status, const std::string& message) const {
    send(http::ErrorResponse(status, message, false));
}

void Reply::send(http::Response response) const {
    if (!state_ || state_->done) {
        return;
    }
    // Marked before anything else, so a second json() or error() for the same request is ignored,
    // also through another copy sharing the state.
    state_->done = true;
    Connection* connection = state_->connection.data();
    if (connection == nullptr || connection->current_ != state_) {
        return; // the client went away: nobody to answer
    }
    response.close = response.close || !state_->keepAlive;
    connection->answer(std::move(response));
}

bool Reply::done() const {
    return !state_ || state_->done || state_->connection.isNull();
}

// --- HttpServer -----------------------------------------------------------------------------

HttpServer::HttpServer(ServerOptions options, Handler handler, QObject* parent)
    : QObject(parent), options_(std::move(options)), handler_(std::move(handler)),
      authorizer_(options_.tokens),
      rateLimiter_(options_.writesPerSecond, options_.writeBurst,
                   options_.clock ? options_.clock
                                  : Clock([] { return std::chrono::steady_clock::now(); })),
      perToken_(options_.maxConnectionsPerToken) {
    hostRules_.allowHosts = options_.allowHosts;
}

HttpServer::~HttpServer() {
    // The connections are children; they must not call back into a half-destroyed server.
    for (Connection* connection : connections_) {
        connection->disconnect();
        // A Reply kept by the handler then finds no match and stops in send().
        connection->current_.reset();
    }
    connections_.clear();
}

std::string HttpServer::start() {
    // Port 0, which the address rules refuse for a service that clients must find, lets the
    // system choose a free port: checked as any other port, listened on as 0.
    std::string listen = options_.listen;
    const bool anyPort = listen.size() > 2 && listen.compare(listen.size() - 2, 2, ":0") == 0;
    if (anyPort) {
        listen.back() = '1';
    }
    ListenParse parse = CheckListen(listen, options_.tokenFile);
    if (!parse.ok()) {
        return parse.error;
    }
    if (anyPort) {
        parse.address->port = 0;
    }
    if (options_.tokenFile && options_.tokens.empty()) {
        return "the token file gives no token";
    }
    hostRules_.listen = *parse.address;
    QHostAddress address;
    // setAddress() parses numeric addresses and resolves no names, so this one is mapped by hand,
    // to the IPv4 loopback.
    if (parse.address->host == "localhost") {
        address = QHostAddress(QHostAddress::LocalHost);
    } else if (!address.setAddress(QString::fromStdString(parse.address->host))) {
        return "cannot listen on " + parse.address->text();
    }
    delete server_;
    server_ = new QTcpServer(this);
    server_->setMaxPendingConnections(options_.maxConnections);
    if (!server_->listen(address, parse.address->port)) {
        std::string message = "cannot listen on ";
        message.append(parse.address->text()).append(": ");
        // The text is taken before the server that holds it is deleted.
        message.append(server_->errorString().toStdString());
        delete server_;
        server_ = nullptr;
        return message;
    }
    // The Host check compares against the port really in use, which for port 0 is known only after
    // listen().
    hostRules_.listen.port = server_->serverPort();
    connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
    stopping_ = false;
    return {};
}

std::uint16_t HttpServer::port() const {
    return server_ != nullptr ? server_->serverPort() : 0;
}

bool HttpServer::listening() const {
    return server_ != nullptr && server_->isListening();
}

void HttpServer::accept() {
    // One signal can stand for several waiting connections, so all are taken.
    while (server_ != nullptr && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        auto* connection = new Connection(this, socket, nextConnection_++, options_.limits);
        connections_.push_back(connection);
        // Added to the list first, then counted: with a maximum of 100 the 101st is refused. It
        // stays listed until it has closed, so closed() and stop() treat it like the others.
        if (static_cast<int>(connections_.size()) > options_.maxConnections) {
            std::string message = "too many open connections: at most ";
            message.append(std::to_string(options_.maxConnections));
            connection->refuse(503, message);
        }
    }
}

// The order matters: host and origin come before anything is answered for a page, the preflight
// before the token check, and the connection cap before the write rate. A set refusal means the
// handler is not called.
HttpServer::Admission HttpServer::admit(const http::Request& request, Connection& connection) {
    Admission admission;
    const HostCheck host = CheckHost(request.headerValues("Host"), hostRules_);
    if (host.refusal) {
        admission.refusal = Refused(*host.refusal, true);
        return admission;
    }
    const std::optional<std::string_view> origin = request.header("Origin");
    const OriginCheck originCheck = CheckOrigin(origin, *host.host, options_.allowOrigins);
    if (originCheck.refusal) {
        admission.refusal = Refused(*originCheck.refusal, true);
        return admission;
    }
    const bool preflight = request.method == "OPTIONS" && originCheck.cors &&
                           request.header("Access-Control-Request-Method").has_value();
    // Prepared before authorization, so that a 401 or 429 carries the headers too and a page of an
    // allowed origin can read it.
    connection.cors.clear();
    for (auto& [name, value] : CorsHeaders(originCheck, origin.value_or(""), preflight)) {
        connection.cors.push_back({name, value});
    }
    // Browsers send a preflight without credentials, so asking for a token here would fail each
    // one.
    if (preflight) {
        http::Response response;
        response.status = 204;
        response.contentType.clear();
        response.close = !request.keepAlive;
        admission.refusal = std::move(response);
        admission.preflight = true;
        return admission;
    }
    const Authorization authorization = authorizer_.authorize(request.header("Authorization"));
    if (authorization.access == Access::Refused) {
        admission.refusal = Refused(*authorization.refusal, true);
        return admission;
    }
    admission.caller.access = authorization.access;
    // A caller without a token is limited by its connection; with one, the key is the token's, so
    // its connections share one write allowance.
    admission.caller.key = connection.key();
    if (authorization.token >= 0) {
        admission.caller.key = TokenKey(authorization.token);
        // Counted on the first request with a token, not again on later ones. If a kept connection
        // changes tokens, the old token's place is given back before the new one's is taken.
        if (!connection.counted || connection.token != authorization.token) {
            if (connection.counted) {
                perToken_.close(TokenKey(connection.token));
                connection.counted = false;
            }
            if (Check refusal = perToken_.open(admission.caller.key)) {
                admission.refusal = Refused(*refusal, true);
                return admission;
            }
            // Set only after open() has agreed, so closed() gives back only a place that was
            // taken.
            connection.counted = true;
            connection.token = authorization.token;
        }
    }
    if (IsWrite(request.method)) {
        if (Check refusal = rateLimiter_.take(admission.caller.key)) {
            // Being too fast leaves the connection open if the request does, unlike the refusals
            // above, so the client can try again on it.
            admission.refusal = Refused(*refusal, !request.keepAlive);
            return admission;
        }
    }
    return admission;
}

void HttpServer::closed(Connection* connection) {
    if (connection->counted) {
        perToken_.close(TokenKey(connection->token));
        connection->counted = false;
    }
    // Drops the allowance kept under the connection's own key; a token's stays, or reconnecting
    // would refill it.
    rateLimiter_.forget(connection->key());
    connections_.erase(std::remove(connections_.begin(), connections_.end(), connection),
                       connections_.end());
    // The last connection to go completes a stop in progress.
    if (stopping_ && connections_.empty()) {
        finishStop();
    }
}

void HttpServer::stop() {
    if (stopping_) {
        return;
    }
    stopping_ = true;
    if (server_ != nullptr) {
        server_->close();
    }
    // A copy, because closing a connection can run closed() at once, which erases it from
    // connections_ during the loop. Busy ones are left for answer() to close.
    const std::vector<Connection*> open = connections_;
    for (Connection* connection : open) {
        if (!connection->busy()) {
            connection->closeAfterWrite();
        }
    }
    if (connections_.empty()) {
        // Queued, so that with nothing open the signal comes after stop() has returned. If
        // closed() has already finished the stop, this later call finds stopping_ false and does
        // nothing.
        QMetaObject::invokeMethod(
            this, [this] { finishStop(); }, Qt::QueuedConnection);
        return;
    }
    // Handlers that have not answered by then lose their connection. The list is copied again, as
    // each close() removes an entry.
    QTimer::singleShot(options_.stopGraceMs, this, [this] {
        const std::vector<Connection*> left = connections_;
        for (Connection* connection : left) {
            connection->close();
        }
    });
}

void HttpServer::finishStop() {
    if (stopping_ && connections_.empty()) {
        // Cleared before the signal, so that stopped() is emitted once for each stop and a slot
        // may start the server again.
        stopping_ = false;
        emit stopped();
    }
}

} // namespace service
