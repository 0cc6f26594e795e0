// Requests awaited on their own: the command line's, the probes of a search and the read of
// one unit's device-wide data. Everything waits with a local event loop, so a caller's code
// reads as the sequence of frames it sends.
#include "session/awaited.h"
#include "session/device_session.h"

#include "link/frame_trace.h"
#include "link/network_location.h"
#include "link/network_transport.h"
#include "link/serial_transport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace session {

// The port at `location` becomes the connection's transport: a serial port by its name or
// path, a serial device server by its network location. On failure the reason is kept
// (openError, openHelp, openFailureKind) and noted in the trace.
bool IsNetworkLocation(const QString& location) {
    return transport::LooksLikeNetworkLocation(location.toStdString());
}

bool DeviceSession::openPort(const QString& location) {
    closeLink();
    location_ = location;
    openHelp_.clear();
    openError_.clear();
    openFailureKind_ = 0;
    const bool network = IsNetworkLocation(location);
    Link.DeviceLink = network ? TransportKind::Network : TransportKind::Serial;
    std::unique_ptr<transport::Transport> t;
    transport::SerialTransport* serial = nullptr;
    if (network) {
        t = std::make_unique<transport::NetworkTransport>(pacing_.serialQuiet,
                                                          pacing_.networkConnect);
    } else {
        auto s = std::make_unique<transport::SerialTransport>(pacing_.serialQuiet);
        serial = s.get();
        t = std::move(s);
    }
    // A gateway's connection is waited for with the event loop running: nothing may start
    // another one meanwhile.
    connecting_ = true;
    const bool opened = t->open(location);
    connecting_ = false;
    if (!opened) {
        openHelp_ = t->openHelp(location);
        openError_ = t->errorString();
        if (serial)
            openFailureKind_ = serial->openError();
        trace_->note(QStringLiteral("cannot open %1: %2").arg(location, openError_));
        return false;
    }
    attach(t.get());
    transport_ = t.get();
    owned_ = std::move(t);
    Link.LinkOpen = true;
    Link.SerialOpen = !network;
    return true;
}

bool DeviceSession::open(const QString& location) {
    return openPort(location);
}

bool DeviceSession::portLost() const {
    return transport_ && transport_->linkLost();
}

Exchange DeviceSession::await(const protocol::Request& request, int ms, bool strayEnds,
                              bool probe) {
    Awaited w;
    w.request = request;
    w.strayEnds = strayEnds;
    w.probe = probe;
    QEventLoop loop;
    w.loop = &loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QMetaObject::Connection gone;
    if (transport_)
        gone = connect(transport_, &transport::Transport::lost, &loop, &QEventLoop::quit);
    Awaited* outer = std::exchange(awaited_, &w);
    // Bytes that came during the send are judged before the loop waits for more.
    if (!RxBytes.empty())
        dealwithdata();
    if (!w.done) {
        timeout.start(std::max(1, ms));
        loop.exec();
    }
    disconnect(gone);
    awaited_ = outer;
    if (!w.done)
        w.result.outcome = portLost() ? Exchange::Outcome::PortLost : Exchange::Outcome::Lost;
    return w.result;
}

Exchange DeviceSession::exchange(const protocol::Request& request, Policy policy) {
    Exchange ex;
    for (int attempt = 0; attempt < std::max(1, policy.attempts); ++attempt) {
        if (!Link.LinkOpen || portLost()) {
            ex.outcome = Exchange::Outcome::PortLost;
            break;
        }
        RxBytes.clear();
        send(request);
        ex = await(request, pacing_.replyTimeout, policy.strayEnds);
        if (ex.outcome == Exchange::Outcome::Answered || ex.outcome == Exchange::Outcome::PortLost)
            break;
    }
    return ex;
}

bool DeviceSession::probe(std::uint8_t id, int ms, bool wholeTime) {
    MeterReplySeen = false;
    MeterReplyId = -1;
    RxBytes.clear();
    QElapsedTimer since;
    since.start();
    const protocol::Request request = protocol::Request::Read(id, protocol::CmdMeter);
    send(request);
    // Only the id asked for counts: a late answer of the previous one is no hit. The rest
    // of the probe's time is waited all the same, unless the caller says otherwise.
    const bool hit = await(request, ms, false, true).answered();
    if (wholeTime)
        waitSince(since, ms);
    return hit;
}

std::vector<std::uint8_t> DeviceSession::listen(const protocol::Request& request, int ms) {
    RxBytes.clear();
    if (!Link.LinkOpen || portLost())
        return {};
    send(request);
    // A client keeps what arrives while it awaits no reply of its own.
    Delay(ms);
    return std::exchange(RxBytes, {});
}

bool DeviceSession::write(const protocol::Request& request) {
    if (!Link.LinkOpen || portLost())
        return false;
    send(request);
    return !portLost();
}

void DeviceSession::wait(int ms) {
    Delay(ms);
}

void DeviceSession::waitSince(const QElapsedTimer& since, int ms) {
    const qint64 left = ms - since.elapsed();
    if (left > 0)
        wait(static_cast<int>(left));
}

// ---- the id search ------------------------------------------------------------------------

std::vector<int> DeviceSession::sweep(int ids, const std::function<bool(int)>& probed) {
    std::vector<bool> hit(static_cast<std::size_t>(std::max(ids, 0)), false);
    // Through a gateway the bytes come late and bunched, and the bus is half-duplex: each
    // probe waits for its reply, or at most its time, and a reply that comes late counts for
    // the id it carries.
    const bool network = Link.DeviceLink == TransportKind::Network;
    if (network)
        meterHeard_ = [&](int id) {
            if (id < ids)
                hit[static_cast<std::size_t>(id)] = true;
        };
    // However the sweep ends (a caller may throw from `probed`), nobody is told any more.
    struct Forget {
        std::function<void(int)>& heard;
        ~Forget() { heard = nullptr; }
    } forget{meterHeard_};
    for (int i = 0; i < ids; ++i) {
        Link.DeviceId = i;
        if (probe(static_cast<std::uint8_t>(i),
                  network ? pacing_.networkProbe : pacing_.searchProbe, !network))
            hit[static_cast<std::size_t>(i)] = true;
        if (!probed(i))
            break;
    }
    if (network)
        Delay(pacing_.networkProbe); // the last probe's reply, should it come late
    std::vector<int> found;
    for (int i = 0; i < ids; ++i)
        if (hit[static_cast<std::size_t>(i)])
            found.push_back(i);
    return found;
}

std::vector<PortHits> DeviceSession::search(const std::vector<Port>& ports, int ids,
                                            const std::function<bool()>& cancelled) {
    std::vector<PortHits> found(ports.size());
    for (std::size_t k = 0; k < ports.size(); ++k)
        found[k].location = ports[k].location;
    if (!BeginTransfer(Operation::Search))
        return found;
    // The probes go out on the serial ports, whatever is plugged in meanwhile.
    const int n = static_cast<int>(ports.size());
    for (int k = n - 1; k >= 0 && !cancelled(); --k) {
        const auto at = static_cast<std::size_t>(k);
        const int portsDone = n - k;
        Delay(0);
        Link.PortNumber = ports[at].number;
        if (Link.LinkOpen) {
            closeLink();
            Delay(pacing_.searchReopen);
        }
        if (!openPort(ports[at].location)) {
            // Noted on its line; the other ports are searched all the same.
            Link.PortNumber = 0;
            found[at].failure = openError_;
            continue;
        }
        if (cancelled())
            break;
        for (int id : sweep(ids, [&](int i) {
                 emit searchProbed(portsDone, i, n, ids);
                 Delay(0);
                 return !cancelled();
             }))
            found[at].ids.set(static_cast<std::size_t>(id));
    }
    Link.PortNumber = -1;
    Delay(pacing_.searchClose);
    closeLink();
    Link.DeviceId = selectedId_;
    FinishTransfer();
    return found;
}

} // namespace session
