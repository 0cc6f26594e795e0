// Connect-to-ready against dspsim at 9600 baud and over USB HID to the emulated unit, the
// processor time of a connected, idle program, and a full id search of one port. Run by
// hand: build/default/bench/bench_link
#include "gateway_process.h"
#include "sim_process.h"
#include "window_fixture.h"

#include "protocol/frame.h"
#include "usbsim/fake_hid_backend.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Bytes on the wire for the read chain: four 12-byte requests and the replies to them
// (identification 36, names 412, device-wide data 60, group 652).
constexpr double kReplyBytes = 36 + 412 + 60 + 652;
constexpr double kChainBytes = 4 * 12 + kReplyBytes;
constexpr double kWireSeconds = kChainBytes * 10 / 9600;
constexpr double kReplyWireSeconds = kReplyBytes * 10 / 9600;

// From the version request to the first meter request of the pump, less the pump's first
// tick: the chain as the device sees it, every reply taken and the next request sent.
double ChainSeconds(const apptest::Window& w, std::size_t from) {
    qint64 first = -1;
    for (std::size_t i = from; i < w.sent.size(); ++i) {
        const int command = w.sent[i].bytes[protocol::kOffCommand];
        if (first < 0 && command == protocol::CmdVersion)
            first = w.sent[i].ms;
        if (first >= 0 && command == protocol::CmdMeter)
            return static_cast<double>(w.sent[i].ms - first - Timing{}.pacing.pump) / 1000.0;
    }
    return 0;
}

// Connects `rounds` times to the port at `location`, which is dspsim's at 9600 baud or a
// gateway in front of it.
void ConnectToReady(benchmark::State& state, const QString& location) {
    QTemporaryDir dir;
    apptest::Window w(location, dir.filePath(QStringLiteral("trace")));
    double total = 0;
    double chain = 0;
    for (auto _ : state) {
        const std::size_t from = w.sent.size();
        QElapsedTimer t;
        t.start();
        w->btn_connect->click();
        // Ready: the group reply has been handled and writes are released.
        if (!apptest::WaitFor([&] { return w.ready(); }, 10000)) {
            state.SkipWithError("the read chain did not finish");
            break;
        }
        const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        total += s;
        // The first meter request after the chain.
        const std::size_t sentBefore = w.sent.size();
        if (!apptest::WaitFor(
                [&] {
                    return w.countSent(protocol::CmdMeter) > 0 &&
                           w.sent.back().bytes[protocol::kOffCommand] == protocol::CmdMeter;
                },
                10000) ||
            w.sent.size() == sentBefore) {
            state.SkipWithError("the pump did not start");
            break;
        }
        chain += ChainSeconds(w, from);
        w->btn_connect->click(); // disconnect for the next round
        w->WritesHeld = true;
        apptest::Idle(300); // a gateway closes its side of the line before the next
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["wire_s"] = kWireSeconds;
    state.counters["ratio"] = total / n / kWireSeconds;
    // Against the replies alone: requests on a pseudo-terminal arrive at once.
    state.counters["chain_s"] = chain / n;
    state.counters["reply_wire_s"] = kReplyWireSeconds;
    state.counters["chain_ratio"] = chain / n / kReplyWireSeconds;
}

void BM_ConnectToReady(benchmark::State& state) {
    apptest::Sim sim({});
    ConnectToReady(state, sim.path());
}

// The same through ser2net on 127.0.0.1, raw TCP (0) and RFC 2217 (1): what the gateway
// adds to the serial figure above.
void BM_ConnectToReadyThroughGateway(benchmark::State& state) {
    apptest::Sim sim({});
    apptest::Gateway gateway(sim.path(), state.range(0) == 0 ? apptest::Gateway::Kind::Raw
                                                             : apptest::Gateway::Kind::Rfc2217);
    if (!gateway.running()) {
        state.SkipWithError("ser2net did not start");
        return;
    }
    ConnectToReady(state, gateway.location());
}
BENCHMARK(BM_ConnectToReady)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectToReadyThroughGateway)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The same chain over the fake HID backend: no line pacing, only the program, the reader
// thread's hand-over and the emulator. The attached device connects by itself first.
void BM_ConnectToReadyUsb(benchmark::State& state) {
    auto usb = std::make_shared<usbsim::FakeHidBackend>();
    apptest::WindowOptions o;
    o.hid = usb;
    apptest::Window w(o);
    if (!apptest::WaitFor([&] { return w.ready(); }, 10000)) {
        state.SkipWithError("the device did not connect by itself");
        return;
    }
    for (auto _ : state) {
        w->btn_connect->click(); // disconnect
        w->WritesHeld = true;
        QElapsedTimer t;
        t.start();
        w->btn_connect->click();
        if (!apptest::WaitFor([&] { return w.ready(); }, 10000)) {
            state.SkipWithError("the read chain did not finish");
            break;
        }
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_ConnectToReadyUsb)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_IdleConnected(benchmark::State& state) {
    QTemporaryDir dir;
    apptest::Sim sim({});
    apptest::Window w(sim.path(), dir.filePath(QStringLiteral("trace")));
    w->btn_connect->click();
    if (!apptest::WaitFor([&] { return w.ready(); }, 10000)) {
        state.SkipWithError("the read chain did not finish");
        return;
    }
    const int seconds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double before = apptest::CpuSeconds();
        apptest::Idle(seconds * 1000);
        const double used = apptest::CpuSeconds() - before;
        state.counters["cpu_percent"] = 100.0 * used / seconds;
        state.counters["meter_requests"] = w.countSent(0x2B);
    }
}
BENCHMARK(BM_IdleConnected)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

// 251 probes 100 ms apart, each answered or not within its probe: about 25 s.
void BM_FullSearchOnePort(benchmark::State& state) {
    QTemporaryDir dir;
    apptest::Sim sim({QStringLiteral("--ids"), QStringLiteral("1,5,10")});
    apptest::Window w(sim.path(), dir.filePath(QStringLiteral("trace")));
    for (auto _ : state) {
        w->btn41->click();
        if (w->mmo_s_result->toPlainText() !=
            QStringLiteral("\n") + sim.path() + QStringLiteral("--Device ID:1 , 5 , 10 , ")) {
            state.SkipWithError("the search did not find ids 1, 5 and 10");
            break;
        }
    }
    state.counters["probes"] = w.countSent(0x2B);
}
BENCHMARK(BM_FullSearchOnePort)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
