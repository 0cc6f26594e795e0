// Soak run: the real window connected to the emulated unit at 9600 baud for a long while, a
// random edit every 2 s through the widgets, and each fault of the emulator switched on in
// turn for a while, the adapter pulled out last. Ends with one pass/fail line per claim: the
// longest gap between meter replies while no fault was on, that every fault took effect and
// the window came back after it, memory growth, and that the unit's working group equals the
// program's image at the end. The exit status is 0 only when every line passes.
//
//   build/default/bench/soak [MINUTES]      (30 by default; the schedule scales with it)
//
// Not part of CI. The emulator runs in this process on a pseudo-terminal, exactly as dspsim
// serves one; its faults are switched from its own serve loop through a pipe it watches.
#include "editor_fixture.h"
#include "session_access.h"
#include "window_fixture.h"

#include "device/pty_host.h"
#include "model/block_map.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Bytes the allocator has handed out and not had back.
long HeapInUseKiB() {
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// What a fault does that the run can see, and so checks.
enum class Effect {
    LinkLost,       // the watchdog ends the link: no reply at all, or the adapter gone
    NoHandshake,    // a new connection is not taken: the identification is another one
    RepliesMissing, // some meter replies never reach the window
    NoiseDropped,   // bytes that are no reply are thrown away, and the replies still come
    RepliesLate,    // every reply comes at least the delay after its request
};

struct Fault {
    const char* name;
    device::Faults faults;
    Effect effect;
    bool hangup = false; // the pseudo-terminal is closed, as an adapter pulled out
};

constexpr int kExtraDelayMs = 300;

std::vector<Fault> FaultSchedule() {
    std::vector<Fault> f;
    device::Faults x;
    x.silent = true;
    f.push_back({"--silent", x, Effect::LinkLost});
    x = {};
    x.badIdent = true;
    f.push_back({"--bad-ident", x, Effect::NoHandshake});
    x = {};
    x.dropEvery = 3;
    f.push_back({"--drop-every 3", x, Effect::RepliesMissing});
    x = {};
    x.corruptEvery = 3;
    f.push_back({"--corrupt-every 3", x, Effect::RepliesMissing});
    x = {};
    x.noiseEvery = 3;
    f.push_back({"--noise-every 3", x, Effect::NoiseDropped});
    x = {};
    x.extraDelay = std::chrono::milliseconds(kExtraDelayMs);
    f.push_back({"--delay-ms 300", x, Effect::RepliesLate});
    f.push_back({"--hangup-after-ms", {}, Effect::LinkLost, true});
    return f;
}

// The emulator with a switch for its faults: a byte on the pipe makes its serve loop take
// the faults set here. The window opens it through a link of its own, which stays when the
// pseudo-terminal goes: plugged in again, the same unit is behind it.
class SwitchableUnit {
public:
    SwitchableUnit() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead_ = fds[0];
            wakeWrite_ = fds[1];
        }
    }
    ~SwitchableUnit() {
        if (host_)
            host_->stop();
        ::close(wakeRead_);
        ::close(wakeWrite_);
        if (!link_.empty())
            ::unlink(link_.c_str());
    }
    // The first plugging in; the pseudo-terminal closes by itself after `hangupAfter`, as
    // dspsim's --hangup-after-ms does.
    bool start(const std::string& link, std::chrono::milliseconds hangupAfter, std::string& error) {
        link_ = link;
        bus_ = std::make_unique<device::DeviceBus>(Options());
        return plugIn(hangupAfter, error);
    }
    // After the hang-up: the same unit, with what it holds, on a new pseudo-terminal.
    bool plugInAgain(std::string& error) {
        host_->stop();
        auto bus = std::make_unique<device::DeviceBus>(Options());
        bus->devices() = bus_->devices();
        host_.reset();
        bus_ = std::move(bus);
        return plugIn(std::nullopt, error);
    }
    QString path() const { return QString::fromStdString(link_); }
    bool hungUp() const { return host_->hungUp(); }
    void setFaults(const device::Faults& f) {
        {
            std::lock_guard lock(mutex_);
            next_ = f;
        }
        const char b = 1;
        (void)!::write(wakeWrite_, &b, 1);
    }
    // After stop(): the bus is the caller's again.
    model::GroupImage stopAndReadWorkingGroup() {
        host_->stop();
        return bus_->devices().at(0).working;
    }

private:
    static device::BusOptions Options() {
        device::BusOptions o;
        o.baud = 9600;
        return o;
    }
    bool plugIn(std::optional<std::chrono::milliseconds> hangupAfter, std::string& error) {
        host_ = std::make_unique<device::PtyHost>(*bus_);
        host_->setHangupAfter(hangupAfter);
        host_->watch(wakeRead_, [this] {
            char b[16];
            while (::read(wakeRead_, b, sizeof b) > 0) {
            }
            std::lock_guard lock(mutex_);
            bus_->faults() = next_;
            return device::PtyHost::WatchResult::Keep;
        });
        if (!host_->open(error))
            return false;
        const std::string fresh = link_ + ".new";
        ::unlink(fresh.c_str());
        if (::symlink(host_->slavePath().c_str(), fresh.c_str()) != 0 ||
            ::rename(fresh.c_str(), link_.c_str()) != 0) {
            error = "cannot link " + link_ + " to " + host_->slavePath();
            return false;
        }
        host_->start();
        return true;
    }

    std::string link_;
    std::unique_ptr<device::DeviceBus> bus_;
    std::unique_ptr<device::PtyHost> host_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::mutex mutex_;
    device::Faults next_;
};

// One claim of the run and whether it held.
struct Verdict {
    std::string claim;
    bool held;
    std::string seen;
};

// A user at the window: one edit of a random kind through the widgets.
void RandomEdit(TForm1& f, std::mt19937& rng) {
    const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    const std::array<QPushButton*, 4> channels = {f.btn_in0_eq, f.btn_op_eq[0], f.btn_op_eq[1],
                                                  f.btn_op_eq[2]};
    apptest::ClickInto(channels[static_cast<std::size_t>(pick(0, 3))]);
    const auto band = static_cast<std::size_t>(pick(0, 9));
    switch (pick(0, 6)) {
    case 0:
        apptest::TypeInto(f.edt_op3eq_freq[band], QString::number(pick(20, 20000)));
        break;
    case 1:
        apptest::TypeInto(f.edt_op3eq_gain[band], QString::number(pick(-120, 120) / 10.0));
        break;
    case 2:
        apptest::TypeInto(f.edt_op3eq_qval[band], QString::number(pick(4, 1280) / 100.0));
        break;
    case 3:
        apptest::TypeInto(pick(0, 1) ? f.edt_op3hpf_freq : f.edt_op3lpf_freq,
                          QString::number(pick(20, 20000)));
        break;
    case 4:
        apptest::Choose(f.cbb_op3eq_type[band], pick(0, f.cbb_op3eq_type[band]->count() - 1));
        break;
    case 5:
        apptest::ClickInto(f.btn_op_mute[static_cast<std::size_t>(pick(0, 2))]);
        break;
    default:
        apptest::ClickInto(f.btn_op_pol[static_cast<std::size_t>(pick(0, 2))]);
        break;
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const double minutes = argc > 1 ? std::atof(argv[1]) : 30.0;
    const qint64 totalMs = static_cast<qint64>(minutes * 60'000);
    const std::vector<Fault> faults = FaultSchedule();
    // Each fault gets a thirtieth of the run (a minute of 30), spread evenly with clean
    // stretches between them and a clean stretch at the end.
    const qint64 slot = totalMs / static_cast<qint64>(faults.size() + 1);
    const qint64 faultMs = totalMs / 30;
    const auto startOf = [&](std::size_t k) { return slot * static_cast<qint64>(k + 1) - faultMs; };
    // Meter replies come a pump tick apart; an edit's block takes a tick of its own. Four
    // ticks and a reply is long, and still well inside the watchdog's 3.25 s.
    constexpr qint64 kLongestMeterGapMs = 1500;

    QTemporaryDir dir;
    SwitchableUnit unit;
    std::string error;
    const auto hangup =
        std::find_if(faults.begin(), faults.end(), [](const Fault& x) { return x.hangup; });
    const std::size_t hangupAt = static_cast<std::size_t>(hangup - faults.begin());
    if (!dir.isValid() || !unit.start(dir.filePath(QStringLiteral("unit")).toStdString(),
                                      std::chrono::milliseconds(startOf(hangupAt)), error)) {
        std::fprintf(stderr, "cannot start the unit: %s\n", error.c_str());
        return 1;
    }
    QElapsedTimer clock; // from the unit's plugging in, as its hang-up is timed
    clock.start();
    // The window's frame trace shows what it threw away.
    const QString tracePath = dir.filePath(QStringLiteral("window.trace"));
    apptest::Window w(unit.path(), tracePath, Timing{});
    const auto droppedSince = [&](qint64 offset) {
        QFile trace(tracePath);
        if (!trace.open(QIODevice::ReadOnly) || !trace.seek(offset))
            return -1;
        return static_cast<int>(trace.readAll().count(" RX-DROP "));
    };
    qint64 traceAt = 0;
    TForm1& f = *w.form;
    if (!apptest::ShowActive(&f)) {
        std::fprintf(stderr, "the window did not become active\n");
        return 1;
    }
    // Connected is the read chain run to its end: the working group read back.
    bool chainDone = false;
    QObject::connect(f.Session, &session::DeviceSession::groupArrived, &f,
                     [&] { chainDone = true; });
    const auto linked = [&] { return chainDone && f.Session->link().LinkOpen; };
    const auto connect = [&](int withinMs) {
        f.Form4->hide();
        if (f.btn_connect->text() == QStringLiteral("Connect")) {
            chainDone = false;
            apptest::ClickInto(f.btn_connect);
        }
        return apptest::WaitFor(linked, withinMs);
    };
    const auto reconnect = [&](int withinMs) {
        if (f.Session->link().LinkOpen)
            apptest::ClickInto(f.btn_connect); // disconnect a half-open link
        return connect(withinMs);
    };
    constexpr int kConnectMs = 20000;

    // What the session sends and what it hands the window: meter requests and replies
    // counted, and timed, as they happen. (The fixture's record of every frame would grow
    // for the whole run.)
    qint64 lastMeter = -1;
    qint64 longestGap = 0;
    bool measuring = false; // no fault on, and the link ready
    int meterAsked = 0;
    int meterHeard = 0;
    qint64 askedAt = -1;
    qint64 shortestDelay = -1;
    int linkLost = 0;
    f.Session->setFrameSentHook([&](std::span<const std::uint8_t> frame) {
        if (frame.size() > protocol::kOffCommand &&
            frame[protocol::kOffCommand] == protocol::CmdMeter) {
            ++meterAsked;
            askedAt = clock.elapsed();
        }
    });
    QObject::connect(f.Session, &session::DeviceSession::meterArrived, &f, [&] {
        const qint64 now = clock.elapsed();
        ++meterHeard;
        if (askedAt >= 0)
            shortestDelay =
                shortestDelay < 0 ? now - askedAt : std::min(shortestDelay, now - askedAt);
        if (measuring && lastMeter >= 0)
            longestGap = std::max(longestGap, now - lastMeter);
        lastMeter = measuring ? now : -1;
    });
    QObject::connect(f.Session, &session::DeviceSession::linkLost, &f, [&] { ++linkLost; });

    if (!connect(kConnectMs)) {
        std::fprintf(stderr, "the first connection did not become ready\n");
        return 1;
    }
    measuring = true;

    std::vector<Verdict> verdicts;
    std::mt19937 rng(20261222u);
    // At the start of the run, and once the first clean stretch has warmed up every
    // control, dialog and cache the edits touch: growth is counted from there.
    const long rssStart = ResidentKiB();
    const long heapStart = HeapInUseKiB();
    long rssWarm = -1;
    long heapWarm = -1;
    int edits = 0;
    int reconnects = 0;
    std::size_t nextFault = 0;
    const Fault* on = nullptr;
    qint64 faultEnds = -1;
    qint64 nextEdit = 2000;
    bool handshakeRefused = false;
    while (clock.elapsed() < totalMs) {
        apptest::Idle(50);
        const qint64 now = clock.elapsed();
        if (!on && nextFault < faults.size() && now >= startOf(nextFault)) {
            if (rssWarm < 0) {
                rssWarm = ResidentKiB();
                heapWarm = HeapInUseKiB();
            }
            on = &faults[nextFault++];
            std::fprintf(stderr, "%6.1f min: %s on\n", now / 60000.0, on->name);
            measuring = false;
            lastMeter = -1;
            meterAsked = meterHeard = 0;
            askedAt = shortestDelay = -1;
            linkLost = 0;
            traceAt = QFileInfo(tracePath).size();
            if (!on->hangup)
                unit.setFaults(on->faults);
            faultEnds = now + faultMs;
            // Only a new connection meets the identification.
            if (on->effect == Effect::NoHandshake)
                handshakeRefused =
                    !reconnect(static_cast<int>(std::min<qint64>(kConnectMs, faultMs / 2))) &&
                    !f.Session->link().HandshakeDone;
        } else if (on && now >= faultEnds) {
            // What the fault did, before anything is mended.
            std::string seen;
            bool held = false;
            switch (on->effect) {
            case Effect::LinkLost:
                held = linkLost > 0 && (!on->hangup || unit.hungUp());
                seen =
                    "link lost " + std::to_string(linkLost) + " times" +
                    (on->hangup ? std::string(unit.hungUp() ? ", unit hung up" : ", unit still on")
                                : std::string());
                break;
            case Effect::NoHandshake:
                held = handshakeRefused;
                seen = handshakeRefused ? "a new connection was refused"
                                        : "a new connection was taken";
                break;
            case Effect::RepliesMissing:
                held = meterAsked > 0 && meterHeard < meterAsked;
                seen = std::to_string(meterHeard) + " of " + std::to_string(meterAsked) +
                       " meter replies heard";
                break;
            case Effect::NoiseDropped: {
                const int dropped = droppedSince(traceAt);
                held = dropped > 0 && meterHeard > 0;
                seen = std::to_string(dropped) + " pieces of noise dropped, " +
                       std::to_string(meterHeard) + " of " + std::to_string(meterAsked) +
                       " meter replies heard";
                break;
            }
            case Effect::RepliesLate:
                held = meterHeard > 0 && shortestDelay >= kExtraDelayMs;
                seen = "shortest reply " + std::to_string(shortestDelay) + " ms after its request";
                break;
            }
            seen += " (meter " + std::to_string(meterHeard) + " of " + std::to_string(meterAsked) +
                    ", watchdog " + std::to_string(f.Session->link().WatchdogCount) + ", link " +
                    (f.Session->link().LinkOpen ? "open" : "closed") + ")";
            if (on->hangup) {
                if (!unit.plugInAgain(error))
                    std::fprintf(stderr, "plugging in again failed: %s\n", error.c_str());
            } else {
                unit.setFaults({});
            }
            std::fprintf(stderr, "%6.1f min: faults off\n", now / 60000.0);
            // The user notices, closes the warning and connects again if the link went.
            bool back = linked();
            if (!back) {
                ++reconnects;
                back = reconnect(kConnectMs);
            }
            verdicts.push_back({std::string(on->name) + " took effect", held, seen});
            verdicts.push_back({std::string(on->name) + ": ready again after it", back,
                                back ? "ready" : "not ready"});
            on = nullptr;
            faultEnds = -1;
            measuring = true;
            lastMeter = -1;
        }
        if (now >= nextEdit) {
            RandomEdit(f, rng);
            ++edits;
            nextEdit = now + 2000;
        }
    }
    measuring = false;

    // The last edits go out, then the device is compared with the program.
    const bool drained = apptest::WaitFor([&] { return !f.Session->pending().any(); }, 60000);
    apptest::Idle(1000);
    const long rssEnd = ResidentKiB();
    const long heapEnd = HeapInUseKiB();
    const bool readyAtEnd = linked();
    const model::GroupImage program = f.GroupImage;
    session::TestAccess::timer(*f.Session, "tmr_pulseframe")->stop();
    apptest::Idle(500);
    const model::GroupImage device = unit.stopAndReadWorkingGroup();
    int differing = 0;
    for (int b = 0; b < model::kBlockCount; ++b) {
        const auto p = program.block(b);
        const auto d = device.block(b);
        differing += !std::equal(p.begin(), p.end(), d.begin());
    }

    std::printf("minutes            %.1f\n", minutes);
    std::printf("edits              %d\n", edits);
    std::printf("fault periods      %zu of %.1f s\n", faults.size(), faultMs / 1000.0);
    std::printf("reconnects         %d\n", reconnects);
    std::printf("rss start          %ld KiB\n", rssStart);
    std::printf("rss warmed up      %ld KiB\n", rssWarm);
    std::printf("rss end            %ld KiB\n", rssEnd);
    std::printf("heap in use        %ld KiB at the start, %ld KiB warmed up, %ld KiB at the end\n",
                heapStart, heapWarm, heapEnd);

    verdicts.push_back({"every fault was switched on", nextFault == faults.size(),
                        std::to_string(nextFault) + " of " + std::to_string(faults.size())});
    verdicts.push_back(
        {"longest meter gap outside the faults under " + std::to_string(kLongestMeterGapMs) + " ms",
         longestGap > 0 && longestGap < kLongestMeterGapMs, std::to_string(longestGap) + " ms"});
    verdicts.push_back({"rss growth since warmed up under 2048 KiB", rssEnd - rssWarm < 2048,
                        std::to_string(rssEnd - rssWarm) + " KiB (" +
                            std::to_string(rssEnd - rssStart) + " KiB since the start)"});
    verdicts.push_back({"queue drained", drained, drained ? "yes" : "no"});
    verdicts.push_back({"ready at end", readyAtEnd, readyAtEnd ? "yes" : "no"});
    verdicts.push_back({"unit's working group equals the program's image", differing == 0,
                        std::to_string(differing) + " blocks differ"});
    bool ok = true;
    for (const Verdict& v : verdicts) {
        std::printf("%s  %s: %s\n", v.held ? "PASS" : "FAIL", v.claim.c_str(), v.seen.c_str());
        ok = ok && v.held;
    }
    return ok ? 0 : 1;
}
