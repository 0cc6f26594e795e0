#pragma once

// A real serial device server for the tests: Debian's ser2net, bridging a pseudo-terminal
// (dspsim's) to one port on 127.0.0.1, raw TCP or telnet with RFC 2217, from a generated
// configuration. It can be stopped and started again on the same port, as a gateway that is
// switched off and on.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

namespace apptest {

class Gateway {
public:
    enum class Kind { Raw, Rfc2217 };

    Gateway(const QString& device, Kind kind) : device_(device), kind_(kind) {
        {
            // A port nobody listens on, as the system hands one out.
            QTcpServer probe;
            if (probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
                port_ = probe.serverPort();
        }
        start();
    }
    ~Gateway() { stop(); }
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    QString location() const {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(kind_ == Kind::Raw ? QStringLiteral("tcp") : QStringLiteral("rfc2217"))
            .arg(port_);
    }
    quint16 port() const { return port_; }

    // Starts ser2net and waits until it listens. False when it would not.
    bool start() {
        if (running())
            return true;
        const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QString accepter = kind_ == Kind::Raw
                                     ? QStringLiteral("tcp,127.0.0.1,%1")
                                     : QStringLiteral("telnet(rfc2217),tcp,127.0.0.1,%1");
        f.write(QStringLiteral("%YAML 1.1\n---\n"
                               "connection: &bus\n"
                               "  accepter: %1\n"
                               "  connector: serialdev,%2,9600n81,local\n"
                               "  options:\n"
                               "    kickolduser: true\n")
                    .arg(accepter.arg(port_), device_)
                    .toUtf8());
        f.close();
        proc_.setProgram(QStringLiteral("ser2net"));
        proc_.setArguments({QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"),
                            config, QStringLiteral("-P"),
                            dir_.filePath(QStringLiteral("ser2net.pid"))});
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start();
        if (!proc_.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!listening() && t.elapsed() < 5000)
            QThread::msleep(10);
        return listening();
    }
    // Switched off: every connection through it ends.
    void stop() {
        if (proc_.state() == QProcess::NotRunning)
            return;
        proc_.terminate();
        if (!proc_.waitForFinished(3000)) {
            proc_.kill();
            proc_.waitForFinished(3000);
        }
    }
    bool running() const { return proc_.state() == QProcess::Running && listening(); }
    QString output() { return QString::fromUtf8(proc_.readAll()); }

private:
    // Whether a socket on 127.0.0.1 listens on the port, as the kernel lists it; asking by
    // connecting would open the device behind the gateway.
    bool listening() const {
        QFile tcp(QStringLiteral("/proc/net/tcp"));
        if (!tcp.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        const QString local =
            QStringLiteral("0100007F:%1").arg(port_, 4, 16, QLatin1Char('0')).toUpper();
        for (const QByteArray& line : tcp.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && QString::fromLatin1(fields[1]) == local && fields[3] == "0A")
                return true;
        }
        return false;
    }

    QTemporaryDir dir_;
    QString device_;
    Kind kind_;
    quint16 port_ = 0;
    QProcess proc_;
};

} // namespace apptest
