#pragma once

// tq710ctl as the tests and the benchmarks run it: a child process against dspsim on a
// pseudo-terminal, with its standard output, standard error and exit code, and the frames
// dspsim received as its trace records them.

#include "sim_process.h"

#include "protocol/frame.h"
#include "protocol/hex.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ctltest {

using Bytes = std::vector<std::uint8_t>;

// Writes a test's file whole; false when it could not.
inline bool WriteFile(const QString& path, std::string_view bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

struct Result {
    int exitCode = -1; // -1: it did not end by itself
    QString out;
    QString err;
};

// Runs tq710ctl to its end. `input` goes to its standard input, which is then closed; `env`
// replaces the environment it inherits; `workingDir`, if any, is its current directory.
inline Result RunCtl(const QStringList& args, const QByteArray& input = {}, int timeoutMs = 120000,
                     const QProcessEnvironment* env = nullptr, const QString& workingDir = {}) {
    QProcess p;
    p.setProgram(QStringLiteral(TQ710CTL_PATH));
    p.setArguments(args);
    if (env)
        p.setProcessEnvironment(*env);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start();
    Result r;
    if (!p.waitForStarted(5000))
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(3000);
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A frame dspsim took in, with the milliseconds since its start at which it was whole.
struct TracedFrame {
    double ms = 0;
    Bytes bytes;
};

// The frames dspsim took in ("   1234.567 RX A5 A5 ..."), in order.
inline std::vector<TracedFrame> TracedFrames(const QString& simTrace) {
    std::vector<TracedFrame> frames;
    QFile f(simTrace);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return frames;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype at = line.indexOf(" RX ");
        if (at < 0)
            continue;
        if (const auto bytes = protocol::FromHex(line.mid(at + 4).trimmed().toStdString()))
            frames.push_back({line.left(at).trimmed().toDouble(), *bytes});
    }
    return frames;
}

inline std::vector<Bytes> ReceivedFrames(const QString& simTrace) {
    std::vector<Bytes> frames;
    for (TracedFrame& f : TracedFrames(simTrace))
        frames.push_back(std::move(f.bytes));
    return frames;
}

inline std::string Hex(std::span<const std::uint8_t> bytes) {
    return protocol::ToSpacedHex(bytes);
}

// The frames as spaced hex, for readable comparisons.
inline std::vector<std::string> HexFrames(const std::vector<Bytes>& frames) {
    std::vector<std::string> out;
    for (const Bytes& f : frames)
        out.push_back(Hex(f));
    return out;
}

// One bus: dspsim with its trace in a directory of its own, unpaced unless the options
// say otherwise.
class Bus {
public:
    explicit Bus(const QStringList& options = {}, bool paced = false)
        : sim_(
              (paced ? QStringList{} : QStringList{QStringLiteral("--baud"), QStringLiteral("0")}) +
              options + QStringList{QStringLiteral("--trace"), trace()}) {}

    const QString& port() const { return sim_.path(); }
    QString trace() const { return dir_.filePath(QStringLiteral("dspsim.trace")); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    std::vector<Bytes> received() const { return ReceivedFrames(trace()); }
    std::vector<TracedFrame> receivedAt() const { return TracedFrames(trace()); }

    // tq710ctl on this bus; `scale` is the client's test hook (0: the real pacing).
    Result ctl(const QStringList& args, double scale = 0.05, const QByteArray& input = {}) const {
        QStringList all{QStringLiteral("--port"), port()};
        if (scale > 0)
            all << QStringLiteral("--time-scale") << QString::number(scale);
        return RunCtl(all + args, input);
    }

private:
    QTemporaryDir dir_; // before the emulator, which writes into it
    apptest::Sim sim_;
};

} // namespace ctltest
