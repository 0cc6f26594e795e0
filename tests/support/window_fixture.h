#include "session_access.h"
#pragma once

// The window as the tests drive it: scripted dialogs, every frame it sends recorded, and
// the waits a test needs. One fixture for the window suites and the end-to-end runs.

#include "scripted_dialogs.h"
#include "session_waits.h"

#include "app/main_window.h"
#include "app/warning_window.h"
#include "link/transport.h"
#include "protocol/frame.h"
#include "protocol/hex.h"
#include "protocol/reply_frame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <sys/resource.h>

namespace apptest {

// Waits in the event loop until the predicate holds or the time is up.
template <class Pred> bool WaitFor(Pred pred, int timeoutMs = 5000) {
    return sessiontest::WaitFor(pred, timeoutMs, 5);
}

// Waits for the next meter reply the window's session hears (from `wireId`, or any when -1).
inline bool WaitForMeterReply(TForm1& w, int timeoutMs = 2000, int wireId = -1) {
    bool heard = false;
    const QMetaObject::Connection c =
        QObject::connect(w.Session, &session::DeviceSession::meterArrived,
                         [&](int from, const protocol::MeterReading&) {
                             heard = heard || wireId < 0 || from == wireId;
                         });
    const bool ok = WaitFor([&] { return heard; }, timeoutMs);
    QObject::disconnect(c);
    return ok;
}

// The device-wide data of the unit the window shows, as if read from it on this connection,
// with byte `offset` set to `value`.
inline void SetDeviceWide(TForm1& w, int offset, int value) {
    model::SystemData d = w.SystemData();
    d.bytes[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value);
    w.Session->storeUnitData(w.SystemDataUnit, d);
}

// Runs one of the session's operations to its end and gives its result.
template <class T>
session::Result<T> Await(const std::function<void(session::Done<T>)>& start,
                         int timeoutMs = 10000) {
    std::optional<session::Result<T>> result;
    start([&result](const session::Result<T>& r) { result = r; });
    if (!WaitFor([&] { return result.has_value(); }, timeoutMs)) {
        session::Failure f;
        f.what = QStringLiteral("no end within the test's time");
        return session::Result<T>::Fail(f);
    }
    return *result;
}

// Runs the event loop for a while: for what must not happen within a time.
inline void Idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Processor time of this process so far, in seconds.
inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline std::string Hex(std::span<const std::uint8_t> bytes) {
    return protocol::ToSpacedHex(bytes);
}

inline QRgb Pixel(const QImage& img, int x, int y) {
    return img.pixel(x, y) | 0xFF000000u;
}

// A link that counts as open without a port: the frames go to the window's recorder only.
class RecordingTransport : public transport::Transport {
public:
    bool open(const QString&) override { return true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    void writeFrame(std::span<const std::uint8_t>) override {}
    QString errorString() const override { return {}; }
    bool linkLost() const override { return false; }

private:
    bool open_ = true;
};

// The window's session counts as connected, with nothing sent.
inline void OpenWithoutPort(TForm1& w) {
    w.Session->openWith(std::make_unique<RecordingTransport>());
}

struct WindowOptions {
    Timing timing;
    QStringList ports; // listed after the system's ports, the last one selected
    QString trace;     // the window's frame trace
    QString demoPort;
    // The start-up search probes the listed ports 100 ms after start. A test that connects
    // itself has it stopped, so that the search and the test do not race for the port.
    bool bootSearch = false;
    // The HID devices the window finds; none by default.
    std::shared_ptr<transport::HidBackend> hid;
};

// A window with scripted dialogs, reachable through `dialogs`.
struct Window {
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TForm1> form;
    QString tracePath;
    // Every frame sent, with the milliseconds since the window was made.
    struct Sent {
        qint64 ms;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Sent> sent;
    QElapsedTimer clock;

    explicit Window(Timing timing = {}) : Window(WindowOptions{timing, {}, {}, {}, false, {}}) {}
    // The given port is listed last, so that it is selected at start-up.
    Window(const QString& port, const QString& trace, Timing timing = {})
        : Window(WindowOptions{timing, {port}, trace, {}, false, {}}) {}
    explicit Window(const WindowOptions& options) : tracePath(options.trace) {
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        StartOptions start;
        start.extraPorts = options.ports;
        start.trace = options.trace;
        start.demoPort = options.demoPort;
        start.systemPorts = false;
        start.hidBackend = options.hid;
        form = std::make_unique<TForm1>(std::move(d), options.timing, start);
        if (!options.bootSearch && !(options.ports.isEmpty() && options.demoPort.isEmpty()))
            form->tmr_boot->stop();
        clock.start();
        form->Session->setFrameSentHook([this](std::span<const std::uint8_t> f) {
            sent.push_back({clock.elapsed(), {f.begin(), f.end()}});
        });
    }
    ~Window() {
        // Close the link before the window goes, as a user's Disconnect would.
        if (form->Session->link().LinkOpen)
            form->Session->closeLink();
    }
    TForm1* operator->() { return form.get(); }

    // Commands of the frames sent, in order.
    std::vector<int> commands() const {
        std::vector<int> c;
        for (const auto& s : sent)
            c.push_back(s.bytes.size() > protocol::kOffCommand ? s.bytes[protocol::kOffCommand]
                                                               : -1);
        return c;
    }
    int countSent(int command) const {
        int n = 0;
        for (int c : commands())
            n += c == command;
        return n;
    }
    // Connected, and the read-back of the working group has released the writes.
    bool ready() const { return form->Session->link().LinkOpen && !form->WritesHeld; }
    bool warningShown() const { return form->Form4->isVisible(); }
    QStringList traceLines() const {
        QFile f(tracePath);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// A reply frame as a device sends it: marker 0x52, checksum, end byte (or another one).
inline std::vector<std::uint8_t> Reply(std::uint8_t command,
                                       const std::vector<std::uint8_t>& payload,
                                       std::uint8_t index = 0,
                                       std::uint8_t end = protocol::kEndByte) {
    std::vector<std::uint8_t> f = protocol::BuildReplyFrame(0, index, command, 0, payload);
    if (end != protocol::kEndByte)
        f.back() = end;
    return f;
}

// Delivers bytes as a transport would: appended, then one assembly run.
inline void Deliver(TForm1& w, const std::vector<std::uint8_t>& bytes) {
    w.Session->OnBytes(bytes);
}

} // namespace apptest
