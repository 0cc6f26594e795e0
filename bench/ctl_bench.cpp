// tq710ctl against dspsim at 9600 baud, each run a whole child process as a user starts it:
// `info` against the wire time of its frames, `backup` against the pacing of its twenty
// reads, `watch` of twenty units by its processor time. Run by hand:
// build/default/bench/bench_ctl
#include "ctl_process.h"
#include "gateway_process.h"
#include "process_stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <csignal>

#include <benchmark/benchmark.h>

namespace {

constexpr double kBitsPerByte = 10;
constexpr double kBaud = 9600;

double WireSeconds(double bytes) {
    return bytes * kBitsPerByte / kBaud;
}

// info: four 12-byte requests and their replies (identification 36, names 412, device-wide
// data 60, meters 20 bytes).
constexpr double kInfoBytes = 4 * 12 + 36 + 412 + 60 + 20;

void BM_InfoAt9600(benchmark::State& state) {
    const ctltest::Bus bus({}, true);
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const ctltest::Result r = bus.ctl({QStringLiteral("info")}, 0);
        const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
        if (r.exitCode != 0) {
            state.SkipWithError("info failed");
            break;
        }
        state.SetIterationTime(s);
        total += s;
    }
    const double wire = WireSeconds(kInfoBytes);
    state.counters["wire_s"] = wire;
    state.counters["ratio"] = total / static_cast<double>(state.iterations()) / wire;
}
BENCHMARK(BM_InfoAt9600)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// backup: the identification, then twenty stored group reads 980 ms apart, each reply 652
// bytes long. The pacing alone is 20 x 980 ms.
void BM_BackupAt9600(benchmark::State& state) {
    const ctltest::Bus bus({}, true);
    const QString path = bus.file(QStringLiteral("bench.datgrp"));
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const ctltest::Result r =
            bus.ctl({QStringLiteral("--quiet"), QStringLiteral("backup"), path}, 0);
        const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
        if (r.exitCode != 0) {
            state.SkipWithError("backup failed");
            break;
        }
        state.SetIterationTime(s);
        total += s;
    }
    const double pacing = 20 * 0.980;
    state.counters["pacing_s"] = pacing;
    state.counters["wire_s"] = WireSeconds(12 + 36 + 20 * (12 + 652));
    state.counters["ratio"] = total / static_cast<double>(state.iterations()) / pacing;
}
BENCHMARK(BM_BackupAt9600)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

// The same backup through ser2net on 127.0.0.1, raw TCP (0) and RFC 2217 (1).
void BM_BackupThroughGateway(benchmark::State& state) {
    const ctltest::Bus bus({}, true);
    apptest::Gateway gateway(bus.port(), state.range(0) == 0 ? apptest::Gateway::Kind::Raw
                                                             : apptest::Gateway::Kind::Rfc2217);
    if (!gateway.running()) {
        state.SkipWithError("ser2net did not start");
        return;
    }
    const QString path = bus.file(QStringLiteral("bench.datgrp"));
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const ctltest::Result r =
            ctltest::RunCtl({QStringLiteral("--port"), gateway.location(),
                             QStringLiteral("--quiet"), QStringLiteral("backup"), path});
        const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
        if (r.exitCode != 0) {
            state.SkipWithError("backup failed");
            break;
        }
        state.SetIterationTime(s);
        total += s;
    }
    const double pacing = 20 * 0.980;
    state.counters["pacing_s"] = pacing;
    state.counters["ratio"] = total / static_cast<double>(state.iterations()) / pacing;
}
BENCHMARK(BM_BackupThroughGateway)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kSecond);

// watch of twenty lively units at its default interval: the process's processor time over a
// minute, once its first rounds have read every unit whole.
void BM_WatchTwentyUnitsAtRest(benchmark::State& state) {
    const ctltest::Bus bus(
        {QStringLiteral("--ids"), QStringLiteral("1-20"), QStringLiteral("--lively")}, true);
    for (auto _ : state) {
        QProcess p;
        p.setProgram(QStringLiteral(TQ710CTL_PATH));
        p.setArguments({QStringLiteral("--port"), bus.port(), QStringLiteral("watch"),
                        QStringLiteral("--ids"), QStringLiteral("1-20")});
        p.start();
        if (!p.waitForStarted(5000)) {
            state.SkipWithError("watch did not start");
            break;
        }
        const std::string proc = "/proc/" + std::to_string(p.processId());
        QByteArray out;
        const auto run = [&](int ms) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < ms && p.state() == QProcess::Running) {
                p.waitForReadyRead(100);
                out += p.readAllStandardOutput();
            }
        };
        run(30000);
        const std::uint64_t before = procstats::ProcessCpuTicks(proc);
        QElapsedTimer wall;
        wall.start();
        run(60000);
        const std::uint64_t after = procstats::ProcessCpuTicks(proc);
        const double ms = static_cast<double>(wall.elapsed());
        const bool running = p.state() == QProcess::Running;
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        p.waitForFinished(5000);
        out += p.readAllStandardOutput();
        if (!running || p.exitCode() != 130) {
            state.SkipWithError("watch did not run until Ctrl+C");
            break;
        }
        state.SetIterationTime(ms / 1000);
        state.counters["cpu_percent"] = procstats::TicksToMs(after - before) / ms * 100;
        state.counters["lines"] = static_cast<double>(out.count('\n'));
    }
}
BENCHMARK(BM_WatchTwentyUnitsAtRest)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
