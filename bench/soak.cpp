// Soak run: the real window connected to the emulated unit at 9600 baud for a long while, a
// random edit every 2 s through the widgets, and each fault of the emulator switched on in
// turn for a while. Reports resident memory at the start and the end, the longest gap
// between meter replies while no fault was on, and whether the unit's working group equals
// the program's image at the end.
//
//   build/default/bench/soak [MINUTES]      (30 by default; the schedule scales with it)
//
// Not part of CI. The emulator runs in this process on a pseudo-terminal, exactly as dspsim
// serves one; its faults are switched from its own serve loop through a pipe it watches.
#include "editor_fixture.h"
#include "window_fixture.h"

#include "device/pty_host.h"
#include "model/block_map.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStyleFactory>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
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

struct Fault {
    const char* name;
    device::Faults faults;
};

std::vector<Fault> FaultSchedule() {
    std::vector<Fault> f;
    device::Faults x;
    x.silent = true;
    f.push_back({"--silent", x});
    x = {};
    x.badIdent = true;
    f.push_back({"--bad-ident", x});
    x = {};
    x.dropEvery = 3;
    f.push_back({"--drop-every 3", x});
    x = {};
    x.corruptEvery = 3;
    f.push_back({"--corrupt-every 3", x});
    x = {};
    x.noiseEvery = 3;
    f.push_back({"--noise-every 3", x});
    x = {};
    x.extraDelay = std::chrono::milliseconds(300);
    f.push_back({"--delay-ms 300", x});
    return f;
}

// The emulator with a switch for its faults: a byte on the pipe makes its serve loop take
// the faults set here.
class SwitchableUnit {
public:
    SwitchableUnit() : bus_(Options()), host_(bus_) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead_ = fds[0];
            wakeWrite_ = fds[1];
        }
        host_.watch(wakeRead_, [this] {
            char b[16];
            while (::read(wakeRead_, b, sizeof b) > 0) {
            }
            std::lock_guard lock(mutex_);
            bus_.faults() = next_;
            return device::PtyHost::WatchResult::Keep;
        });
    }
    ~SwitchableUnit() {
        host_.stop();
        ::close(wakeRead_);
        ::close(wakeWrite_);
    }
    bool start(std::string& error) {
        if (!host_.open(error))
            return false;
        host_.start();
        return true;
    }
    QString path() const { return QString::fromStdString(host_.slavePath()); }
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
        host_.stop();
        return bus_.devices().at(0).working;
    }

private:
    static device::BusOptions Options() {
        device::BusOptions o;
        o.baud = 9600;
        return o;
    }
    device::DeviceBus bus_;
    device::PtyHost host_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::mutex mutex_;
    device::Faults next_;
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

    SwitchableUnit unit;
    std::string error;
    if (!unit.start(error)) {
        std::fprintf(stderr, "cannot start the unit: %s\n", error.c_str());
        return 1;
    }
    apptest::Window w(unit.path(), QString(), Timing{});
    TForm1& f = *w.form;
    // The fixture keeps every frame sent; a half-hour run must not measure that.
    f.Session->frameSentHook = {};
    if (!apptest::ShowActive(&f)) {
        std::fprintf(stderr, "the window did not become active\n");
        return 1;
    }
    const auto connect = [&] {
        f.Form4->hide();
        if (f.btn_connect->text() == QStringLiteral("Connect"))
            apptest::ClickInto(f.btn_connect);
        return apptest::WaitFor([&] { return w.ready(); }, 20000);
    };
    if (!connect()) {
        std::fprintf(stderr, "the first connection did not become ready\n");
        return 1;
    }

    // Meter replies, seen by the flag the reply handler sets.
    QElapsedTimer clock;
    clock.start();
    qint64 lastMeter = -1;
    qint64 longestGap = 0;
    bool measuring = true; // no fault on, and the link ready
    int reconnects = 0;
    QTimer meterWatch;
    QObject::connect(&meterWatch, &QTimer::timeout, &f, [&] {
        if (!f.Session->MeterReplySeen)
            return;
        f.Session->MeterReplySeen = false;
        const qint64 now = clock.elapsed();
        if (measuring && lastMeter >= 0)
            longestGap = std::max(longestGap, now - lastMeter);
        lastMeter = measuring ? now : -1;
    });
    meterWatch.start(5);

    std::mt19937 rng(20261222u);
    // At the start of the run, and once the first clean stretch has warmed up every
    // control, dialog and cache the edits touch: growth is counted from there.
    const long rssStart = ResidentKiB();
    const long heapStart = HeapInUseKiB();
    long rssWarm = -1;
    long heapWarm = -1;
    int edits = 0;
    std::size_t nextFault = 0;
    qint64 faultEnds = -1;
    qint64 nextEdit = 2000;
    while (clock.elapsed() < totalMs) {
        apptest::Idle(50);
        const qint64 now = clock.elapsed();
        if (faultEnds < 0 && nextFault < faults.size() &&
            now >= slot * static_cast<qint64>(nextFault + 1) - faultMs) {
            if (rssWarm < 0) {
                rssWarm = ResidentKiB();
                heapWarm = HeapInUseKiB();
            }
            std::fprintf(stderr, "%6.1f min: %s on\n", now / 60000.0, faults[nextFault].name);
            measuring = false;
            lastMeter = -1;
            unit.setFaults(faults[nextFault].faults);
            faultEnds = now + faultMs;
            ++nextFault;
        } else if (faultEnds >= 0 && now >= faultEnds) {
            unit.setFaults({});
            faultEnds = -1;
            std::fprintf(stderr, "%6.1f min: faults off\n", now / 60000.0);
            // The user notices, closes the warning and connects again if the link went.
            if (!w.ready()) {
                ++reconnects;
                if (f.Session->Link.LinkOpen)
                    apptest::ClickInto(f.btn_connect); // disconnect a half-open link
                if (!connect())
                    std::fprintf(stderr, "reconnecting failed\n");
            }
            measuring = true;
            lastMeter = -1;
        }
        if (now >= nextEdit) {
            RandomEdit(f, rng);
            ++edits;
            nextEdit = now + 2000;
        }
    }
    meterWatch.stop();

    // The last edits go out, then the device is compared with the program.
    const bool drained = apptest::WaitFor([&] { return !f.Session->PendingBlocks.any(); }, 60000);
    apptest::Idle(1000);
    const long rssEnd = ResidentKiB();
    const long heapEnd = HeapInUseKiB();
    const bool readyAtEnd = w.ready();
    const model::GroupImage program = f.GroupImage;
    f.Session->tmr_pulseframe->stop();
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
    std::printf("rss growth         %ld KiB since the start, %ld KiB since warmed up\n",
                rssEnd - rssStart, rssEnd - rssWarm);
    std::printf("heap in use        %ld KiB at the start, %ld KiB warmed up, %ld KiB at the end\n",
                heapStart, heapWarm, heapEnd);
    std::printf("longest meter gap  %lld ms (outside fault periods)\n",
                static_cast<long long>(longestGap));
    std::printf("queue drained      %s\n", drained ? "yes" : "no");
    std::printf("ready at end       %s\n", readyAtEnd ? "yes" : "no");
    std::printf("images equal       %s (%d blocks differ)\n", differing == 0 ? "yes" : "no",
                differing);
    const bool ok = drained && readyAtEnd && differing == 0 && rssEnd - rssWarm < 2048;
    return ok ? 0 : 1;
}
