#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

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

} // namespace apptest
