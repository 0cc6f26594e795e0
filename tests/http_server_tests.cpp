// The control service's HTTP front against real clients on 127.0.0.1: Qt's network access for
// well-formed requests, raw socket bytes for the malformed ones and the connection rules.

#include "service/http_server.h"
#include "session_waits.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using sessiontest::WaitFor;

namespace {

const std::string kReadWrite = "0123456789abcdef0123456789abcdef";
const std::string kReadOnly = "fedcba9876543210fedcba9876543210";

const char* AccessName(service::Access access) {
    switch (access) {
    case service::Access::Open:
        return "open";
    case service::Access::ReadOnly:
        return "ro";
    case service::Access::ReadWrite:
        return "rw";
    case service::Access::Refused:
        break;
    }
    return "refused";
}

struct Got {
    int status = 0;
    QByteArray body;
    std::map<QByteArray, QByteArray> headers; // names in lower case
};

class ServerTest : public ::testing::Test {
protected:
    // Starts a server whose handler answers by path:
    // /ok at once with the caller's access, /later after 50 ms, /slow after 150 ms,
    // /missing 404, /hold never (the test holds the answer).
    void Start(service::ServerOptions options = {}) {
        options.listen = "127.0.0.1:0";
        server_ = std::make_unique<service::HttpServer>(
            std::move(options), [this](const service::http::Request& request,
                                       const service::Caller& who, service::Reply reply) {
                ++handled_;
                lastAccess_ = who.access;
                const std::string body = "{\"path\": \"" + request.path + "\", \"access\": \"" +
                                         AccessName(who.access) + "\"}";
                const QByteArray json = QByteArray::fromStdString(body);
                if (request.path == "/ok") {
                    reply.json(200, json);
                } else if (request.path == "/later") {
                    QTimer::singleShot(50, [reply, json] { reply.json(200, json); });
                } else if (request.path == "/slow") {
                    QTimer::singleShot(150, [reply, json] { reply.json(200, json); });
                } else if (request.path == "/hold") {
                    held_.push_back(reply);
                } else {
                    reply.error(404, "no such route");
                }
            });
        ASSERT_EQ(server_->start(), "");
        ASSERT_NE(server_->port(), 0);
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(server_->port()); }

    QUrl Url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_->port()).arg(path));
    }

    Got Send(const QByteArray& method, const QString& path,
             const std::vector<std::pair<QByteArray, QByteArray>>& headers = {},
             const QByteArray& body = {}) {
        QNetworkRequest request(Url(path));
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        QNetworkReply* reply = manager_.sendCustomRequest(request, method, body);
        EXPECT_TRUE(WaitFor([&] { return reply->isFinished(); }));
        Got got;
        got.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        got.body = reply->readAll();
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            got.headers[name.toLower()] = value;
        }
        reply->deleteLater();
        return got;
    }

    // Writes raw bytes and gathers what comes back until the server closes or time is up.
    struct Raw {
        QByteArray received;
        bool closed = false;
    };
    Raw Exchange(const QByteArray& bytes, int waitMs = 3000) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server_->port());
        EXPECT_TRUE(socket.waitForConnected(3000));
        socket.write(bytes);
        Raw raw;
        raw.closed = WaitFor(
            [&] {
                raw.received += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            waitMs);
        raw.received += socket.readAll();
        return raw;
    }

    QByteArray Get(const std::string& path, const std::string& extra = "") const {
        return QByteArray::fromStdString("GET " + path + " HTTP/1.1\r\nHost: " + Host() + "\r\n" +
                                         extra + "\r\n");
    }

    QNetworkAccessManager manager_;
    std::unique_ptr<service::HttpServer> server_;
    std::vector<service::Reply> held_;
    int handled_ = 0;
    service::Access lastAccess_ = service::Access::Refused;
};

TEST_F(ServerTest, HandlerAnswersAtOnceLaterAndWithErrors) {
    Start();
    Got ok = Send("GET", "/ok");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"path": "/ok", "access": "open"})");
    EXPECT_EQ(ok.headers["content-type"], "application/json");

    Got later = Send("GET", "/later");
    EXPECT_EQ(later.status, 200);
    EXPECT_EQ(later.body, R"({"path": "/later", "access": "open"})");

    Got missing = Send("GET", "/missing");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, R"({"error": "no such route"})");
}

TEST_F(ServerTest, RefusesWhatTheRulesRefuseWithoutCallingTheHandler) {
    service::ServerOptions options;
    options.allowOrigins = {"http://panel.example"};
    Start(options);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* status;
    };
    const std::string host = Host();
    const std::vector<Case> cases = {
        // The body's length is refused from the head: no byte of it is ever sent.
        {"body too large",
         QByteArray::fromStdString("POST /ok HTTP/1.1\r\nHost: " + host +
                                   "\r\nContent-Type: application/json\r\n"
                                   "Content-Length: 10485760\r\n\r\n"),
         "HTTP/1.1 413 "},
        {"header section too large", Get("/ok", "X-Big: " + std::string(20000, 'a') + "\r\n"),
         "HTTP/1.1 431 "},
        {"no Host", "GET /ok HTTP/1.1\r\n\r\n", "HTTP/1.1 400 "},
        {"another Host", Get("/ok").replace(host.c_str(), "rebound.example:80"), "HTTP/1.1 403 "},
        {"another Origin", Get("/ok", "Origin: http://evil.example\r\n"), "HTTP/1.1 403 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Raw raw = Exchange(c.bytes);
        EXPECT_TRUE(raw.received.startsWith(c.status)) << raw.received.left(200).toStdString();
        EXPECT_TRUE(raw.received.contains("{\"error\": "));
        EXPECT_TRUE(raw.closed);
    }
    EXPECT_EQ(handled_, 0);
}

// A client that sends its body without waiting still gets the 413: the server reads and drops
// what follows its answer for a while instead of resetting the connection under it.
TEST_F(ServerTest, ABodyTooLargeSentAnywayStillGetsItsAnswer) {
    Start();
    for (int attempt = 0; attempt < 3; ++attempt) {
        Got got = Send("POST", "/ok", {{"Content-Type", "application/json"}},
                       QByteArray(4 * 1024 * 1024, 'x'));
        EXPECT_EQ(got.status, 413) << got.body.toStdString();
        EXPECT_TRUE(got.body.contains("{\"error\": "));
    }
    EXPECT_EQ(handled_, 0);
}

TEST_F(ServerTest, CorsHeadersOnlyForAnAllowedOrigin) {
    service::ServerOptions options;
    options.allowOrigins = {"http://panel.example"};
    Start(options);
    Got allowed = Send("GET", "/ok", {{"Origin", "http://panel.example"}});
    EXPECT_EQ(allowed.status, 200);
    EXPECT_EQ(allowed.headers["access-control-allow-origin"], "http://panel.example");

    const QByteArray own = QByteArray::fromStdString("http://" + Host());
    for (const auto& headers :
         std::vector<std::vector<std::pair<QByteArray, QByteArray>>>{{}, {{"Origin", own}}}) {
        Got plain = Send("GET", "/ok", headers);
        EXPECT_EQ(plain.status, 200);
        EXPECT_EQ(plain.headers.count("access-control-allow-origin"), 0u);
    }

    const int before = handled_;
    Got preflight =
        Send("OPTIONS", "/ok",
             {{"Origin", "http://panel.example"}, {"Access-Control-Request-Method", "PATCH"}});
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.headers["access-control-allow-origin"], "http://panel.example");
    EXPECT_TRUE(preflight.headers["access-control-allow-methods"].contains("PATCH"));
    EXPECT_EQ(handled_, before);
}

TEST_F(ServerTest, TokensDecideWhoIsLetInAndWithWhatAccess) {
    service::ServerOptions options;
    options.tokenFile = true;
    options.tokens =
        service::ParseTokenFile("rw " + kReadWrite + "\nro " + kReadOnly + "\n").tokens;
    ASSERT_EQ(options.tokens.size(), 2u);
    Start(options);

    Got none = Send("GET", "/ok");
    EXPECT_EQ(none.status, 401);
    EXPECT_EQ(none.headers["www-authenticate"], "Bearer");
    Got wrong = Send("GET", "/ok", {{"Authorization", "Bearer 00000000000000000000000000000000"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_FALSE(wrong.body.contains("00000000"));
    EXPECT_EQ(handled_, 0);

    Got reader =
        Send("GET", "/ok", {{"Authorization", QByteArray::fromStdString("Bearer " + kReadOnly)}});
    EXPECT_EQ(reader.status, 200);
    EXPECT_EQ(lastAccess_, service::Access::ReadOnly);
    Got writer =
        Send("GET", "/ok", {{"Authorization", QByteArray::fromStdString("Bearer " + kReadWrite)}});
    EXPECT_EQ(writer.status, 200);
    EXPECT_EQ(lastAccess_, service::Access::ReadWrite);
}

TEST_F(ServerTest, WritesBeyondTheRateAre429AndReadsAreNot) {
    service::ServerOptions options;
    options.writesPerSecond = 1;
    options.writeBurst = 2;
    const auto now = std::chrono::steady_clock::now();
    options.clock = [now] { return now; }; // time stands still: the bucket never refills
    Start(options);
    const std::vector<std::pair<QByteArray, QByteArray>> json = {
        {"Content-Type", "application/json"}};
    EXPECT_EQ(Send("POST", "/ok", json, "{}").status, 200);
    EXPECT_EQ(Send("POST", "/ok", json, "{}").status, 200);
    Got third = Send("POST", "/ok", json, "{}");
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.headers["retry-after"], "1");
    EXPECT_EQ(Send("GET", "/ok").status, 200);
}

TEST_F(ServerTest, ConnectionsBeyondTheCapAreRefused) {
    service::ServerOptions options;
    options.maxConnections = 2;
    Start(options);
    QTcpSocket first, second;
    for (QTcpSocket* socket : {&first, &second}) {
        socket->connectToHost(QStringLiteral("127.0.0.1"), server_->port());
        ASSERT_TRUE(socket->waitForConnected(3000));
    }
    ASSERT_TRUE(WaitFor([&] { return server_->openConnections() == 2; }));
    const Raw third = Exchange(Get("/ok"));
    EXPECT_TRUE(third.received.startsWith("HTTP/1.1 503 ")) << third.received.toStdString();
    EXPECT_TRUE(third.closed);
    EXPECT_EQ(first.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(handled_, 0);
}

TEST_F(ServerTest, ConnectionsOfOneTokenBeyondItsCapAreRefused) {
    service::ServerOptions options;
    options.tokenFile = true;
    options.tokens =
        service::ParseTokenFile("rw " + kReadWrite + "\nro " + kReadOnly + "\n").tokens;
    options.maxConnectionsPerToken = 1;
    Start(options);
    const QByteArray rw = Get("/ok", "Authorization: Bearer " + kReadWrite + "\r\n");
    QTcpSocket first;
    first.connectToHost(QStringLiteral("127.0.0.1"), server_->port());
    ASSERT_TRUE(first.waitForConnected(3000));
    first.write(rw);
    QByteArray firstAnswer;
    ASSERT_TRUE(WaitFor([&] {
        firstAnswer += first.readAll();
        return firstAnswer.contains("\"/ok\"");
    }));
    const Raw second = Exchange(rw);
    EXPECT_TRUE(second.received.startsWith("HTTP/1.1 429 ")) << second.received.toStdString();
    EXPECT_TRUE(second.closed);
    // Another token has a cap of its own.
    const Raw other =
        Exchange(Get("/ok", "Authorization: Bearer " + kReadOnly + "\r\nConnection: close\r\n"));
    EXPECT_TRUE(other.received.startsWith("HTTP/1.1 200 ")) << other.received.toStdString();
    // Once the first closes, its token may connect again.
    first.abort();
    ASSERT_TRUE(WaitFor([&] { return server_->openConnections() == 0; }));
    const Raw again =
        Exchange(Get("/ok", "Authorization: Bearer " + kReadWrite + "\r\nConnection: close\r\n"));
    EXPECT_TRUE(again.received.startsWith("HTTP/1.1 200 ")) << again.received.toStdString();
}

TEST_F(ServerTest, IdleConnectionsAreClosed) {
    service::ServerOptions options;
    options.idleTimeoutMs = 200;
    Start(options);
    const Raw quiet = Exchange({}, 3000);
    EXPECT_TRUE(quiet.closed);
    EXPECT_TRUE(quiet.received.isEmpty());
    // Half a request that never ends: 408, then closed.
    const Raw half =
        Exchange(QByteArray::fromStdString("GET /ok HTTP/1.1\r\nHost: " + Host()), 3000);
    EXPECT_TRUE(half.closed);
    EXPECT_TRUE(half.received.startsWith("HTTP/1.1 408 ")) << half.received.toStdString();
}

TEST_F(ServerTest, AnAnswerAfterTheClientWentAwayIsDropped) {
    Start();
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server_->port());
        ASSERT_TRUE(socket.waitForConnected(3000));
        socket.write(Get("/hold"));
        ASSERT_TRUE(WaitFor([&] { return held_.size() == 1; }));
        socket.abort();
    }
    ASSERT_TRUE(WaitFor([&] { return server_->openConnections() == 0; }));
    EXPECT_TRUE(held_[0].done());
    held_[0].json(200, "{}"); // the connection is gone: nothing to write to, no crash
    QCoreApplication::processEvents();
    EXPECT_EQ(Send("GET", "/ok").status, 200);
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder) {
    Start();
    const Raw raw = Exchange(Get("/slow") + Get("/ok") + Get("/missing", "Connection: close\r\n"));
    EXPECT_TRUE(raw.closed);
    const qsizetype slow = raw.received.indexOf("\"/slow\"");
    const qsizetype ok = raw.received.indexOf("\"/ok\"");
    const qsizetype missing = raw.received.indexOf("no such route");
    ASSERT_GE(slow, 0) << raw.received.toStdString();
    EXPECT_LT(slow, ok);
    EXPECT_LT(ok, missing);
    EXPECT_EQ(raw.received.count("HTTP/1.1 "), 3);
}

TEST_F(ServerTest, StopLetsAnAnswerInFlightFinishThenCloses) {
    Start();
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), server_->port());
    ASSERT_TRUE(idle.waitForConnected(3000));
    QTcpSocket busy;
    busy.connectToHost(QStringLiteral("127.0.0.1"), server_->port());
    ASSERT_TRUE(busy.waitForConnected(3000));
    busy.write(Get("/hold"));
    ASSERT_TRUE(WaitFor([&] { return held_.size() == 1; }));

    bool stopped = false;
    QObject::connect(server_.get(), &service::HttpServer::stopped, [&] { stopped = true; });
    server_->stop();
    EXPECT_FALSE(server_->listening());
    EXPECT_TRUE(WaitFor([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(stopped);

    held_[0].json(200, "{}");
    QByteArray received;
    EXPECT_TRUE(WaitFor([&] {
        received += busy.readAll();
        return busy.state() == QAbstractSocket::UnconnectedState;
    }));
    received += busy.readAll();
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200 "));
    EXPECT_TRUE(received.contains("Connection: close"));
    EXPECT_TRUE(WaitFor([&] { return stopped; }));
}

TEST_F(ServerTest, StopClosesAnAnswerThatDoesNotComeWithinTheGrace) {
    service::ServerOptions options;
    options.stopGraceMs = 100;
    Start(options);
    QTcpSocket busy;
    busy.connectToHost(QStringLiteral("127.0.0.1"), server_->port());
    ASSERT_TRUE(busy.waitForConnected(3000));
    busy.write(Get("/hold"));
    ASSERT_TRUE(WaitFor([&] { return held_.size() == 1; }));
    bool stopped = false;
    QObject::connect(server_.get(), &service::HttpServer::stopped, [&] { stopped = true; });
    server_->stop();
    EXPECT_TRUE(WaitFor([&] { return stopped; }, 3000));
    EXPECT_TRUE(WaitFor([&] { return busy.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(held_[0].done());
    held_[0].error(504, "no reply"); // too late: dropped
}

TEST(ServerStart, RefusesAnAddressTheAccessRulesRefuse) {
    service::ServerOptions options;
    options.listen = "0.0.0.0:0";
    service::HttpServer server(options, [](auto&&...) {});
    EXPECT_NE(server.start(), "");
    EXPECT_FALSE(server.listening());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
