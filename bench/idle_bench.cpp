// The program's cost at rest and at start, on the X11 (xcb) platform as a user runs it.
//
//   xvfb-run -a build/release/bench/bench_idle [--seconds N]
//       The window as --demo starts it, connected to the emulated unit, settled with the
//       meters running; then for N seconds (30 by default) each thread's processor time and
//       wake-ups, and where the memory goes. Then the same for an empty QWidget window of the
//       same size, in a child process of its own (--baseline), so that nothing mixes.
//   xvfb-run -a build/release/bench/bench_idle --units N [--seconds S]
//       The window connected to a bus of N lively emulated units (as dspsim --lively runs
//       them, on a pseudo-terminal at 9600 baud), all N listed in the Units window: S
//       seconds at rest with the Units window shown, its units polled, then S seconds with
//       it hidden, when only the edited unit is polled; then the baseline as above.
//   xvfb-run -a build/release/bench/bench_idle --startup [--runs N]
//       Process start to the first paint of the window, the median of N runs (9 by default)
//       of child processes, against an empty QWidget window started the same way.
//
// Not a test: it reports, it asserts nothing. Figures that count are of the release build.
#include "process_stats.h"

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/program_start.h"
#include "app/units_controller.h"
#include "device/pty_host.h"
#include "link/hidapi_backend.h"
#include "model/unit_status.h"
#include "units/units_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using procstats::Memory;
using procstats::ThreadUse;

// Taken at static initialisation, just before main(): the child's own view of its start-up,
// without the exec and the loading of the libraries.
const auto kMainEntered = std::chrono::steady_clock::now();

constexpr int kDefaultSeconds = 30;
constexpr int kDefaultRuns = 9;
constexpr std::size_t kMappingsShown = 14;

struct Options {
    int seconds = kDefaultSeconds;
    int runs = kDefaultRuns;
    int units = 0;           // a bus of this many lively units, all listed in the Units window
    bool baseline = false;   // an empty QWidget in place of the program's window
    bool startup = false;    // the start-up figures, from child processes
    bool firstPaint = false; // a child of --startup: report the first paint and quit
    QSize size;              // the baseline's window, as large as the program's
};

void Usage() {
    std::fputs("usage: bench_idle [--units N] [--seconds N] | --startup [--runs N]\n"
               "run under xvfb-run (X11, the xcb platform)\n",
               stderr);
}

bool ReadOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--seconds" && hasValue) {
            o.seconds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--units" && hasValue) {
            o.units = std::clamp(std::atoi(argv[++i]), 1, 250);
        } else if (a == "--runs" && hasValue) {
            o.runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--baseline") {
            o.baseline = true;
        } else if (a == "--startup") {
            o.startup = true;
        } else if (a == "--first-paint") {
            o.firstPaint = true;
        } else if (a == "--size" && hasValue) {
            int w = 0;
            int h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2)
                o.size = QSize(w, h);
        } else {
            return false;
        }
    }
    return true;
}

// The offscreen platform keeps its windows in memory of its own and draws no X11 backing
// store; what it measures is not what a user's desktop costs.
bool CheckPlatform() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::strncmp(platform, "offscreen", 9) == 0) {
        std::fputs("bench_idle: QT_QPA_PLATFORM=offscreen measures something else; "
                   "run it under xvfb-run with the xcb platform\n",
                   stderr);
        return false;
    }
    if (platform == nullptr || *platform == '\0') {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else if (std::strncmp(platform, "xcb", 3) != 0) {
        std::fprintf(stderr, "bench_idle: warning: QT_QPA_PLATFORM=%s, not xcb\n", platform);
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fputs("bench_idle: no X display; run it as  xvfb-run -a bench_idle\n", stderr);
        return false;
    }
    return true;
}

void Idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class Pred> bool WaitFor(Pred pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        Idle(10);
    }
    return true;
}

// Notes the first paint event of one window, and runs `then` once the event loop is back:
// the paint event comes before the window's children are painted and the picture goes to
// the X server, so by then all of it is done.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window, std::function<void()> then = {})
        : window_(window), then_(std::move(then)) {
        window->installEventFilter(this);
    }
    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == window_ && e->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            if (then_)
                QTimer::singleShot(0, this, then_);
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> then_;
    bool painted_ = false;
};

// The program as `tq710prm --demo` starts it, from its own start-up.
std::unique_ptr<ProgramStart> StartDemo() {
    const CommandLine cmd = ReadCommandLine({QStringLiteral("tq710prm"), QStringLiteral("--demo")});
    return std::make_unique<ProgramStart>(cmd);
}

struct MallocUse {
    std::uint64_t usedKb = 0; // handed out, in the arenas and in chunks of their own
    std::uint64_t freeKb = 0; // free in the arenas, kept by malloc
};

MallocUse SampleMalloc() {
    const struct mallinfo2 mi = mallinfo2();
    return {(mi.uordblks + mi.hblkhd) / 1024, mi.fordblks / 1024};
}

struct Phase {
    std::string name;
    Memory memory;
    MallocUse malloc;
};

Phase Sample(const std::string& name) {
    return {name, procstats::SampleMemory(), SampleMalloc()};
}

struct Report {
    std::string what;   // "window" or "baseline"
    std::string screen; // platform and screen, as Qt sees them
    double seconds = 0;
    double processCpuMs = 0;
    double meterReplies = 0; // meter replies the window took in the measured while
    int mainTid = getpid();
    std::vector<ThreadUse> threads;
    std::vector<Phase> phases;
    std::string failure; // what did not settle
};

std::string ScreenText() {
    std::ostringstream s;
    s << QGuiApplication::platformName().toStdString();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        s << ", " << screen->geometry().width() << "x" << screen->geometry().height() << "x"
          << screen->depth() << ", ratio " << screen->devicePixelRatio();
    }
    return s.str();
}

// The while at rest: every thread's time and wake-ups, and the memory at its end.
void MeasureRest(Report& r, int seconds) {
    const auto before = procstats::SampleThreads();
    const auto cpuBefore = procstats::ProcessCpuTicks();
    QElapsedTimer t;
    t.start();
    Idle(seconds * 1000);
    const auto after = procstats::SampleThreads();
    r.seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    r.processCpuMs = procstats::TicksToMs(procstats::ProcessCpuTicks() - cpuBefore);
    r.threads = procstats::ThreadUseBetween(before, after);
    r.phases.push_back(Sample("after " + std::to_string(seconds) + " s"));
}

Report MeasureWindow(const Options& o, QSize& windowSize) {
    Report r;
    r.what = "window";
    const std::unique_ptr<ProgramStart> program = StartDemo();
    TForm1& w = program->window();
    windowSize = w.size();
    PaintWatch paint(&w);
    if (!WaitFor([&] { return paint.painted(); }, 10000))
        r.failure = "the window was never painted";
    r.phases.push_back(Sample("first paint"));

    // As a user would: the start-up search over and its result box gone, then Connect.
    const bool searched = WaitFor(
        [&] {
            return !w.tmr_boot->isActive() && !w.SearchRunning && !w.tmr_close_seach->isActive() &&
                   w.rzgrpbx_sch_result->isHidden();
        },
        20000);
    if (!searched && r.failure.empty())
        r.failure = "the start-up search did not end";
    int meters = 0;
    QObject::connect(w.Session, &session::DeviceSession::meterArrived, &w, [&] { ++meters; });
    w.btn_connect->click();
    if (!WaitFor([&] { return w.Session->link().LinkOpen && !w.WritesHeld; }, 15000) &&
        r.failure.empty())
        r.failure = "the read chain did not finish";
    if (!WaitFor([&] { return meters >= 3; }, 5000) && r.failure.empty())
        r.failure = "no meter replies";
    r.phases.push_back(Sample("settled"));

    const int metersBefore = meters;
    MeasureRest(r, o.seconds);
    r.meterReplies = meters - metersBefore;
    if (!w.Session->link().LinkOpen && r.failure.empty())
        r.failure = "the link was lost while at rest";
    return r;
}

// The program as a user runs it against dspsim --ids 1-N --lively: the same window and
// session, the units' bus on a pseudo-terminal paced at 9600 baud. The bus runs on a thread of
// this process, listed apart in the figures; the window's settings are not touched.
struct UnitsBus {
    explicit UnitsBus(int units) : port(BusOfLivelyUnits(units)) {}

    static device::BusOptions BusOfLivelyUnits(int units) {
        device::BusOptions bus;
        bus.ids.clear();
        for (int id = 1; id <= units; ++id)
            bus.ids.push_back(id);
        bus.lively = true;
        return bus;
    }

    device::EmulatedPort port;
    std::unique_ptr<TForm1> form;
};

std::unique_ptr<UnitsBus> StartUnitsBus(int units, std::string& failure) {
    auto run = std::make_unique<UnitsBus>(units);
    std::string error;
    if (!run->port.start(error)) {
        failure = "the emulated bus did not start: " + error;
        return run;
    }
    StartOptions options;
    options.demoPort = QString::fromStdString(run->port.slavePath());
    options.hidBackend = std::make_shared<transport::HidapiBackend>();
    run->form = std::make_unique<TForm1>(nullptr, Timing{}, options);
    run->form->show();
    return run;
}

// Measures the window at rest twice: the Units window shown with every unit listed, then
// hidden.
std::vector<Report> MeasureUnits(const Options& o, QSize& windowSize) {
    Report shown;
    shown.what = "units shown";
    std::string failure;
    const std::unique_ptr<UnitsBus> run = StartUnitsBus(o.units, failure);
    if (!run->form) {
        shown.failure = failure;
        return {shown};
    }
    TForm1& w = *run->form;
    windowSize = w.size();
    PaintWatch paint(&w);
    if (!WaitFor([&] { return paint.painted(); }, 10000))
        shown.failure = "the window was never painted";
    const bool searched = WaitFor(
        [&] {
            return !w.tmr_boot->isActive() && !w.SearchRunning && !w.tmr_close_seach->isActive() &&
                   w.rzgrpbx_sch_result->isHidden();
        },
        60000);
    if (!searched && shown.failure.empty())
        shown.failure = "the start-up search did not end";
    int meters = 0;
    QObject::connect(w.Session, &session::DeviceSession::meterArrived, &w, [&] { ++meters; });
    w.btn_connect->click();
    if (!WaitFor([&] { return w.Session->link().LinkOpen && !w.WritesHeld; }, 15000) &&
        shown.failure.empty())
        shown.failure = "the read chain did not finish";

    // View > Units, and every id typed into its field as a user lists them.
    w.Units1->trigger();
    units::UnitsWindow& units = w.UnitsView->window();
    auto* field = units.findChild<QLineEdit*>(QStringLiteral("UnitsAddId"));
    auto* add = units.findChild<QPushButton*>(QStringLiteral("UnitsAddButton"));
    if (field == nullptr || add == nullptr) {
        shown.failure = "the Units window has no add field";
        return {shown};
    }
    for (int id = 1; id <= o.units; ++id) {
        field->setText(QString::number(id));
        add->click();
    }
    const auto allHeard = [&] {
        const auto statuses = units.units().statuses();
        return static_cast<int>(statuses.size()) == o.units &&
               std::all_of(statuses.begin(), statuses.end(),
                           [](const model::UnitStatus& s) { return s.online; });
    };
    if (!WaitFor(allHeard, 60000) && shown.failure.empty())
        shown.failure = "not every listed unit answered its polls";
    shown.phases.push_back(Sample("settled"));
    Idle(2000);

    int metersBefore = meters;
    MeasureRest(shown, o.seconds);
    shown.meterReplies = meters - metersBefore;
    if (!w.Session->link().LinkOpen && shown.failure.empty())
        shown.failure = "the link was lost while at rest";

    Report hidden;
    hidden.what = "units hidden";
    units.close();
    Idle(3000);
    if (units.isVisible())
        hidden.failure = "the Units window stayed open";
    hidden.phases.push_back(Sample("settled"));
    metersBefore = meters;
    MeasureRest(hidden, o.seconds);
    hidden.meterReplies = meters - metersBefore;
    if (!w.Session->link().LinkOpen && hidden.failure.empty())
        hidden.failure = "the link was lost while at rest";
    run->form.reset();
    run->port.stop();
    return {shown, hidden};
}

Report MeasureBaseline(const Options& o) {
    Report r;
    r.what = "baseline";
    QWidget empty;
    if (o.size.isValid())
        empty.resize(o.size);
    empty.show();
    PaintWatch paint(&empty);
    if (!WaitFor([&] { return paint.painted(); }, 10000))
        r.failure = "the window was never painted";
    r.phases.push_back(Sample("first paint"));
    Idle(1000);
    r.phases.push_back(Sample("settled"));
    MeasureRest(r, o.seconds);
    return r;
}

// ---- the baseline's report crosses from the child as lines of text ----------------------

void Write(const Report& r, FILE* out) {
    std::fprintf(out, "screen %s\n", r.screen.c_str());
    std::fprintf(out, "rest %.6f %.3f %.1f %d\n", r.seconds, r.processCpuMs, r.meterReplies,
                 r.mainTid);
    if (!r.failure.empty())
        std::fprintf(out, "failure %s\n", r.failure.c_str());
    for (const ThreadUse& t : r.threads)
        std::fprintf(out, "thread %d %.3f %.3f %.0f %.0f %d %s\n", t.tid, t.cpuMs, t.runMs,
                     t.wakeups, t.voluntary, t.started ? 1 : 0, t.name.c_str());
    for (const Phase& p : r.phases) {
        const Memory& m = p.memory;
        std::fprintf(out,
                     "phase %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64
                     " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %s\n",
                     m.rssKb, m.pssKb, m.privateDirtyKb, m.privateCleanKb, m.sharedCleanKb,
                     m.sharedDirtyKb, m.heapRssKb, m.heapPrivateDirtyKb, m.anonRssKb,
                     p.malloc.usedKb, p.malloc.freeKb, p.name.c_str());
    }
    if (!r.phases.empty())
        for (const procstats::Mapping& m : r.phases.back().memory.mappings)
            std::fprintf(out, "map %" PRIu64 " %" PRIu64 " %" PRIu64 " %d %s\n", m.rssKb,
                         m.privateDirtyKb, m.sizeKb, m.count, m.name.c_str());
}

std::string Rest(std::istringstream& in) {
    std::string s;
    std::getline(in >> std::ws, s);
    return s;
}

Report Read(const std::string& text) {
    Report r;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "screen") {
            r.screen = Rest(in);
        } else if (key == "rest") {
            in >> r.seconds >> r.processCpuMs >> r.meterReplies >> r.mainTid;
        } else if (key == "failure") {
            r.failure = Rest(in);
        } else if (key == "thread") {
            ThreadUse t;
            int started = 0;
            in >> t.tid >> t.cpuMs >> t.runMs >> t.wakeups >> t.voluntary >> started;
            t.started = started != 0;
            t.name = Rest(in);
            r.threads.push_back(t);
        } else if (key == "phase") {
            Phase p;
            Memory& m = p.memory;
            in >> m.rssKb >> m.pssKb >> m.privateDirtyKb >> m.privateCleanKb >> m.sharedCleanKb >>
                m.sharedDirtyKb >> m.heapRssKb >> m.heapPrivateDirtyKb >> m.anonRssKb >>
                p.malloc.usedKb >> p.malloc.freeKb;
            p.name = Rest(in);
            r.phases.push_back(p);
        } else if (key == "map" && !r.phases.empty()) {
            procstats::Mapping m;
            in >> m.rssKb >> m.privateDirtyKb >> m.sizeKb >> m.count;
            m.name = Rest(in);
            r.phases.back().memory.mappings.push_back(m);
        }
    }
    return r;
}

// ---- the tables ------------------------------------------------------------------------

double Mb(std::uint64_t kb) {
    return static_cast<double>(kb) / 1024.0;
}

void PrintThreads(const Report& r) {
    std::printf("\n%s: threads over %.1f s at rest", r.what.c_str(), r.seconds);
    if (r.meterReplies > 0)
        std::printf(" (%.0f meter replies, one every %.0f ms)", r.meterReplies,
                    r.seconds * 1000 / r.meterReplies);
    std::printf("\n  %-24s %7s %9s %7s %9s %7s %11s %9s\n", "thread", "tid", "cpu ms", "% core",
                "run ms", "% core", "wake-ups/s", "of them vol");
    double cpu = 0;
    double run = 0;
    double wakeups = 0;
    for (const ThreadUse& t : r.threads) {
        const std::string name =
            t.name + (t.tid == r.mainTid ? " (main)" : "") + (t.started ? " (new)" : "");
        std::printf("  %-24s %7d %9.1f %7.2f %9.1f %7.2f %11.2f %9.2f\n", name.c_str(), t.tid,
                    t.cpuMs, t.cpuMs / r.seconds / 10, t.runMs, t.runMs / r.seconds / 10,
                    t.wakeups / r.seconds, t.voluntary / r.seconds);
        cpu += t.cpuMs;
        run += t.runMs;
        wakeups += t.wakeups;
    }
    std::printf("  %-24s %7s %9.1f %7.2f %9.1f %7.2f %11.2f\n", "all listed", "", cpu,
                cpu / r.seconds / 10, run, run / r.seconds / 10, wakeups / r.seconds);
    std::printf("  %-24s %7s %9.1f %7.2f   (every thread, also those that ended)\n", "process", "",
                r.processCpuMs, r.processCpuMs / r.seconds / 10);
    std::printf("  (cpu ms: utime+stime of stat, in ticks of %.0f ms; run ms: schedstat)\n",
                procstats::TicksToMs(1));
}

void PrintMemory(const std::vector<const Report*>& reports) {
    std::printf("\n  %-24s %7s %7s %7s %7s %7s %7s %7s %7s\n", "memory, MB", "Rss", "Pss",
                "private", "private", "heap", "heap", "malloc", "malloc");
    std::printf("  %-24s %7s %7s %7s %7s %7s %7s %7s %7s\n", "", "", "", "dirty", "clean", "Rss",
                "dirty", "in use", "free");
    for (const Report* r : reports)
        for (const Phase& p : r->phases) {
            const Memory& m = p.memory;
            const std::string label = r->what + ", " + p.name;
            std::printf("  %-24s %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f\n", label.c_str(),
                        Mb(m.rssKb), Mb(m.pssKb), Mb(m.privateDirtyKb), Mb(m.privateCleanKb),
                        Mb(m.heapRssKb), Mb(m.heapPrivateDirtyKb), Mb(p.malloc.usedKb),
                        Mb(p.malloc.freeKb));
        }
    if (reports.size() == 2 && !reports[0]->phases.empty() && !reports[1]->phases.empty()) {
        const Memory& a = reports[0]->phases.back().memory;
        const Memory& b = reports[1]->phases.back().memory;
        const auto diff = [](std::uint64_t x, std::uint64_t y) {
            return (static_cast<double>(x) - static_cast<double>(y)) / 1024.0;
        };
        std::printf("  %-24s %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f\n", "window - baseline",
                    diff(a.rssKb, b.rssKb), diff(a.pssKb, b.pssKb),
                    diff(a.privateDirtyKb, b.privateDirtyKb),
                    diff(a.privateCleanKb, b.privateCleanKb), diff(a.heapRssKb, b.heapRssKb),
                    diff(a.heapPrivateDirtyKb, b.heapPrivateDirtyKb));
    }
    std::printf("  (Rss and private dirty are the process's own; Pss and private clean also depend "
                "on\n   which other processes map the same libraries at the time)\n");
}

void PrintMappings(const Report& r) {
    if (r.phases.empty())
        return;
    const Memory& m = r.phases.back().memory;
    std::printf("\n%s: biggest mappings by Rss, %s\n  %9s %9s %9s %5s  %s\n", r.what.c_str(),
                r.phases.back().name.c_str(), "Rss KiB", "dirty KiB", "size KiB", "maps",
                "mapping");
    for (std::size_t i = 0; i < std::min(kMappingsShown, m.mappings.size()); ++i) {
        const procstats::Mapping& p = m.mappings[i];
        std::printf("  %9" PRIu64 " %9" PRIu64 " %9" PRIu64 " %5d  %s\n", p.rssKb, p.privateDirtyKb,
                    p.sizeKb, p.count, p.name.c_str());
    }
}

void Print(const std::vector<const Report*>& reports) {
    for (const Report* r : reports) {
        std::printf("%s: %s\n", r->what.c_str(), r->screen.c_str());
        if (!r->failure.empty())
            std::printf("%s: NOT SETTLED: %s\n", r->what.c_str(), r->failure.c_str());
    }
    for (const Report* r : reports)
        PrintThreads(*r);
    PrintMemory(reports);
    for (const Report* r : reports)
        PrintMappings(*r);
}

int RunIdle(int argc, char** argv, const Options& o) {
    QApplication app(argc, argv);
    if (o.baseline) {
        Report r = MeasureBaseline(o);
        r.screen = ScreenText();
        Write(r, stdout);
        return 0;
    }
    QSize size;
    std::vector<Report> windows;
    if (o.units > 0)
        windows = MeasureUnits(o, size);
    else
        windows.push_back(MeasureWindow(o, size));
    for (Report& r : windows)
        r.screen = ScreenText();
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->depth() != 24)
        std::fprintf(stderr, "bench_idle: warning: the screen is %d bits deep, not 24\n",
                     screen->depth());

    // The program's window is gone before the baseline runs: nothing of it competes.
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--baseline"), QStringLiteral("--seconds"),
                 QString::number(o.seconds), QStringLiteral("--size"),
                 QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
    Report baseline;
    if (child.waitForFinished((o.seconds + 60) * 1000) && child.exitCode() == 0) {
        baseline = Read(child.readAllStandardOutput().toStdString());
    } else {
        baseline.failure = "the baseline's child process failed";
    }
    baseline.what = "baseline";
    std::vector<const Report*> reports;
    bool settled = baseline.failure.empty();
    for (const Report& r : windows) {
        reports.push_back(&r);
        settled = settled && r.failure.empty();
    }
    reports.push_back(&baseline);
    Print(reports);
    return settled ? 0 : 1;
}

// ---- start-up --------------------------------------------------------------------------

double MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// A child of --startup: the window (or the empty one) up to its first paint; then one line,
// the milliseconds since main() was entered, and out.
int RunFirstPaint(int argc, char** argv, const Options& o) {
    QApplication app(argc, argv);
    std::unique_ptr<ProgramStart> program;
    std::unique_ptr<QWidget> empty;
    QWidget* window = nullptr;
    if (o.baseline) {
        empty = std::make_unique<QWidget>();
        if (o.size.isValid())
            empty->resize(o.size);
        empty->show();
        window = empty.get();
    } else {
        program = StartDemo();
        window = &program->window();
    }
    PaintWatch paint(window, [window] {
        std::printf("painted %.3f %dx%d\n", MsSince(kMainEntered), window->width(),
                    window->height());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}

struct StartRun {
    double spawnToPaintMs = -1; // measured by the parent
    double mainToPaintMs = -1;  // as the child saw it
    std::string size;           // of the window painted, "WxH"
};

StartRun SpawnFirstPaint(const char* self, bool baseline, const std::string& size) {
    StartRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> args = {self, "--first-paint"};
    if (baseline) {
        args.emplace_back("--baseline");
        args.emplace_back("--size");
        args.push_back(size);
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return run;
    }
    std::string line;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    run.spawnToPaintMs = MsSince(start);
    double childMs = -1;
    char painted[32] = {};
    if (std::sscanf(line.c_str(), "painted %lf %31s", &childMs, painted) == 2) {
        run.mainToPaintMs = childMs;
        run.size = painted;
    } else {
        run.spawnToPaintMs = -1;
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int RunStartup(const Options& o) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // One run of each first, not counted: the page cache holds the libraries and fonts from
    // then on, as on a machine where the program was started before. The empty window is
    // given the program's size.
    const std::string size = SpawnFirstPaint(self.c_str(), false, {}).size;
    if (size.empty()) {
        std::fputs("bench_idle: the window did not report its first paint\n", stderr);
        return 1;
    }
    SpawnFirstPaint(self.c_str(), true, size);
    std::vector<double> window;
    std::vector<double> windowMain;
    std::vector<double> empty;
    std::vector<double> emptyMain;
    for (int i = 0; i < o.runs; ++i) {
        const StartRun w = SpawnFirstPaint(self.c_str(), false, size);
        const StartRun b = SpawnFirstPaint(self.c_str(), true, size);
        if (w.spawnToPaintMs < 0 || b.spawnToPaintMs < 0) {
            std::fputs("bench_idle: a start-up child did not report its first paint\n", stderr);
            return 1;
        }
        window.push_back(w.spawnToPaintMs);
        windowMain.push_back(w.mainToPaintMs);
        empty.push_back(b.spawnToPaintMs);
        emptyMain.push_back(b.mainToPaintMs);
    }
    const auto row = [](const char* what, const std::vector<double>& spawn,
                        const std::vector<double>& main) {
        std::printf("  %-22s %9.1f %9.1f %9.1f %12.1f\n", what, Median(spawn),
                    *std::min_element(spawn.begin(), spawn.end()),
                    *std::max_element(spawn.begin(), spawn.end()), Median(main));
    };
    std::printf("start to first paint, %d runs each, ms\n", o.runs);
    std::printf("  %-22s %9s %9s %9s %12s\n", "", "median", "min", "max", "main() on");
    row("window (--demo)", window, windowMain);
    row("empty QWidget", empty, emptyMain);
    std::printf("  %-22s %9.1f\n", "window - empty", Median(window) - Median(empty));
    std::printf("  (process start: the parent's fork and exec to the child's line; 'main() on':"
                "\n   the child's own clock from main() to the paint, without exec and "
                "loading)\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("TQ710-PRM"));
    Options o;
    if (!ReadOptions(argc, argv, o)) {
        Usage();
        return 2;
    }
    if (!CheckPlatform())
        return 2;
    procstats::WriteBackExecutable();
    if (o.startup)
        return RunStartup(o);
    if (o.firstPaint)
        return RunFirstPaint(argc, argv, o);
    return RunIdle(argc, argv, o);
}
