#pragma once

#include "protocol/frame.h"
#include "protocol/hex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace apptest {

// dspsim as a child process, reached through the pseudo-terminal it prints. Its standard
// input is a pipe that stays open until the object goes, which ends it.
class Sim {
public:
    explicit Sim(QStringList args) {
        proc_.setProgram(QStringLiteral(DSPSIM_PATH));
        proc_.setArguments(args);
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start();
        if (!proc_.waitForStarted(5000))
            return;
        QElapsedTimer t;
        t.start();
        while (!proc_.canReadLine() && t.elapsed() < 5000)
            proc_.waitForReadyRead(100);
        path_ = QString::fromUtf8(proc_.readLine()).trimmed();
    }
    ~Sim() {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(3000)) {
            proc_.kill();
            proc_.waitForFinished(3000);
        }
    }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    const QString& path() const { return path_; }
    bool running() const { return proc_.state() == QProcess::Running; }

private:
    QProcess proc_;
    QString path_;
};

// The replies to `command` that dspsim sent, in order, from its trace ("... TX A5 A5 ...").
inline std::vector<std::vector<std::uint8_t>> SimReplies(const QString& simTrace,
                                                         std::uint8_t command) {
    std::vector<std::vector<std::uint8_t>> replies;
    QFile f(simTrace);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return replies;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype at = line.indexOf(" TX ");
        if (at < 0)
            continue;
        const auto bytes = protocol::FromHex(line.mid(at + 4).trimmed().toStdString());
        if (bytes && bytes->size() > protocol::kHeadSize &&
            (*bytes)[protocol::kOffKind] == protocol::kReplyMarker &&
            (*bytes)[protocol::kOffCommand] == command)
            replies.push_back(*bytes);
    }
    return replies;
}

} // namespace apptest
