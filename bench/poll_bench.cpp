// The polls of many units on one bus: the window's session against dspsim at 9600 baud with
// 20 lively units, one of them edited and one of them off the bus; first idle, then while 200
// edits are made at a user's pace. Tells how old each unit's status grows, how long an edit
// waits to leave, and what the unit off the bus costs once backed off. A program of its own,
// run by hand: build/release/bench/bench_polls [--idle-seconds N] (120 s by default; the edits
// take about two minutes more, enough for the backoff to reach a minute).
#include "sim_process.h"

#include "protocol/frame.h"
#include "session/device_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int kUnits = 20;
constexpr int kOffBusUnit = 20;
constexpr int kEdits = 200;

struct Edit {
    qint64 queued = -1;
    qint64 sent = -1;
};

double Seconds(qint64 ms) {
    return static_cast<double>(ms) / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int idleSeconds = 120;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--idle-seconds")
            idleSeconds = std::max(30, QByteArray(argv[i + 1]).toInt());

    apptest::Sim sim({QStringLiteral("--ids"), QStringLiteral("1-%1").arg(kUnits),
                      QStringLiteral("--lively"), QStringLiteral("--off-bus"),
                      QStringLiteral("%1:0:86400000").arg(kOffBusUnit)});
    if (sim.path().isEmpty()) {
        std::fprintf(stderr, "dspsim did not start\n");
        return 1;
    }
    session::DeviceSession s(session::Pacing{}, session::DeviceSession::Role::Window);
    s.setSelectedId(0);
    QElapsedTimer clock;
    clock.start();

    // What went out: the polled units' requests, the edits' blocks.
    std::map<int, std::vector<qint64>> asked; // wire id -> when
    std::map<int, std::vector<qint64>> heard; // user id -> when it answered
    std::vector<Edit> edits;
    s.setFrameSentHook([&](std::span<const std::uint8_t> f) {
        if (f.size() <= protocol::kOffCommand)
            return;
        asked[f[protocol::kOffDeviceId]].push_back(clock.elapsed());
        if (f[protocol::kOffKind] != protocol::kKindRead && f[protocol::kOffCommand] == 0)
            for (Edit& e : edits)
                if (e.sent < 0) {
                    e.sent = clock.elapsed();
                    break;
                }
    });
    QObject::connect(&s, &session::DeviceSession::unitPolled,
                     [&](const model::UnitStatus& u, const std::vector<model::HealthEvent>&) {
                         if (u.online && u.lastSeen)
                             heard[u.id].push_back(clock.elapsed());
                     });
    QObject::connect(&s, &session::DeviceSession::meterArrived,
                     [&](int wireId, const protocol::MeterReading&) {
                         if (wireId == 0)
                             heard[1].push_back(clock.elapsed());
                     });
    std::vector<model::UnitIdentity> units;
    for (int id = 1; id <= kUnits; ++id)
        units.push_back({id, sim.path().toStdString(), "unit " + std::to_string(id)});
    s.setPolledUnits(units);

    if (!s.connectLink(session::Port{sim.path(), 0})) {
        std::fprintf(stderr, "the port did not open\n");
        return 1;
    }
    // Ready once the pump runs; after the idle time the edits begin, at a user's pace: one
    // every 400-800 ms, each to the one block, each waited for before the next.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap(400, 800);
    qint64 readyAt = -1;
    qint64 editsFrom = -1;
    QTimer editTimer;
    editTimer.setSingleShot(true);
    QObject::connect(&editTimer, &QTimer::timeout, [&] {
        if (static_cast<int>(edits.size()) >= kEdits) {
            if (edits.back().sent >= 0)
                app.quit();
            else
                editTimer.start(20);
            return;
        }
        // Block 0 each time: one edit queued at a time, each waited for.
        if (!edits.empty() && edits.back().sent < 0) {
            editTimer.start(20);
            return;
        }
        s.image().block(0)[1] ^= 1;
        edits.push_back({clock.elapsed(), -1});
        s.queueEdit(0);
        editTimer.start(gap(random));
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (readyAt < 0 && s.pumpRunning())
            readyAt = clock.elapsed();
        if (readyAt >= 0 && editsFrom < 0 && clock.elapsed() - readyAt > idleSeconds * 1000LL) {
            editsFrom = clock.elapsed();
            editTimer.start(0);
        }
        if (!s.link().LinkOpen) {
            std::fprintf(stderr, "the link was lost\n");
            app.exit(1);
        }
    });
    watch.start(100);
    if (app.exec() != 0)
        return 1;

    // Each unit's status: the longest time between two answers, once it first answered; idle
    // (from the first round's end on) and while editing.
    const auto oldest = [&](qint64 from, qint64 to) {
        std::pair<double, int> worst{0, 0};
        for (int id = 1; id < kOffBusUnit; ++id) {
            const std::vector<qint64>& t = heard[id];
            for (std::size_t k = 1; k < t.size(); ++k)
                if (t[k - 1] >= from && t[k] <= to && Seconds(t[k] - t[k - 1]) > worst.first)
                    worst = {Seconds(t[k] - t[k - 1]), id};
        }
        return worst;
    };
    std::printf("units answering: %d of %d listed, the edited one among them\n", kOffBusUnit - 1,
                kUnits);
    for (int id = 1; id < kOffBusUnit; ++id)
        if (heard[id].size() < 2)
            std::printf("unit %d answered %zu times\n", id, heard[id].size());
    const auto idle = oldest(readyAt + 30000, editsFrom);
    std::printf("idle: longest time between two refreshes of one unit: %.2f s (unit %d)\n",
                idle.first, idle.second);
    const auto editing = oldest(editsFrom, clock.elapsed());
    std::printf("editing: longest time between two refreshes of one unit: %.2f s (unit %d)\n",
                editing.first, editing.second);

    std::vector<qint64> waits;
    for (const Edit& e : edits)
        if (e.sent >= 0)
            waits.push_back(e.sent - e.queued);
    std::sort(waits.begin(), waits.end());
    if (!waits.empty()) {
        qint64 sum = 0;
        for (qint64 w : waits)
            sum += w;
        std::printf("edits: %zu sent of %zu queued; wait to leave: mean %.0f ms, median %lld "
                    "ms, largest %lld ms (pump tick %d ms)\n",
                    waits.size(), edits.size(), static_cast<double>(sum) / waits.size(),
                    static_cast<long long>(waits[waits.size() / 2]),
                    static_cast<long long>(waits.back()), session::Pacing{}.pump);
    }

    const std::vector<qint64>& probes = asked[kOffBusUnit - 1];
    std::printf("unit %d (off the bus): %zu requests; gaps:", kOffBusUnit, probes.size());
    for (std::size_t k = 1; k < probes.size(); ++k)
        std::printf(" %.1f", Seconds(probes[k] - probes[k - 1]));
    std::printf(" s\n");
    int lastMinute = 0;
    const qint64 end = clock.elapsed();
    for (qint64 t : probes)
        lastMinute += t > end - 60000;
    std::printf("requests to it in the last minute: %d\n", lastMinute);
    return 0;
}
