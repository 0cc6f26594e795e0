#pragma once

// The real window against the real emulator: dspsim runs as a child process and the window
// reaches it through its pseudo-terminal, as it would a serial adapter.

#include "app/main_window.h"
#include "app/warning_window.h"
#include "app_test_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <sys/resource.h>
#include <vector>

namespace e2e {

using apptest::WaitFor;

// Processor time of this process so far, in seconds.
inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline void Idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// dspsim as a child. Its standard input stays open until the object goes, which ends it.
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
    const QString& path() const { return path_; }
    bool running() const { return proc_.state() == QProcess::Running; }

private:
    QProcess proc_;
    QString path_;
};

// A window as the program entry builds it, with scripted dialogs, its own trace, and the
// given port listed last (so that it is selected at start-up).
struct Window {
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm4> warning;
    QString tracePath;
    // Every frame sent, with the milliseconds since the window was made.
    struct Sent {
        qint64 ms;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Sent> sent;
    QElapsedTimer clock;

    Window(const QString& port, const QString& trace, Timing timing = {}) : tracePath(trace) {
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        StartOptions options;
        options.extraPorts = {port};
        options.trace = trace;
        form = std::make_unique<TForm1>(std::move(d), timing, options);
        warning = std::make_unique<TForm4>(form.get());
        form->Form4 = warning.get();
        clock.start();
        form->frameSentHook = [this](std::span<const std::uint8_t> f) {
            sent.push_back({clock.elapsed(), {f.begin(), f.end()}});
        };
    }
    ~Window() {
        // Close the link before the window goes, as a user's Disconnect would.
        if (form->Link.LinkOpen)
            form->CloseSerialPort();
    }
    TForm1* operator->() { return form.get(); }

    // Commands of the frames sent, in order.
    std::vector<int> commands() const {
        std::vector<int> c;
        for (const auto& s : sent)
            c.push_back(s.bytes.size() > 6 ? s.bytes[6] : -1);
        return c;
    }
    int countSent(int command) const {
        int n = 0;
        for (int c : commands())
            n += c == command;
        return n;
    }
    bool ready() const { return form->Link.LinkOpen && !form->WritesHeld; }
    bool warningShown() const { return warning->isVisible(); }
    QStringList traceLines() const {
        QFile f(tracePath);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace e2e
