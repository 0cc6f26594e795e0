// Settings copied to many units: tq710ctl's session against dspsim at 9600 baud with 20
// units. Unit 1's working group copied whole to the other 19 and verified, interleaved and
// then one at a time; one channel's equaliser (10 blocks) copied to the 19. Each is set
// against the least time the pacing allows for it, made up from the frames it must send and
// the waits it must keep (see LeastTimes). A program of its own, run by hand:
// build/release/bench/bench_copy [--skip-one-at-a-time]
#include "sim_process.h"

#include "device/device_bus.h"
#include "model/copy_plan.h"
#include "protocol/frame.h"
#include "protocol/reply_frame.h"
#include "protocol/request.h"
#include "session/device_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

constexpr int kUnits = 20;

template <class T>
std::optional<session::Result<T>> Await(std::function<void(session::Done<T>)> op) {
    std::optional<session::Result<T>> got;
    QEventLoop loop;
    op([&](const session::Result<T>& r) {
        got = r;
        loop.quit();
    });
    if (!got)
        loop.exec();
    return got;
}

// The least time of each copy, in milliseconds, from what it must put on the line: a
// working group read is its request, the unit's processing and its 652-byte reply; a
// one-group write its 652 bytes; a block write one pump tick of the bus; a unit gets 9700 ms
// after its one-group write before its read-back.
struct LeastTimes {
    double read = 0;  // one working group read
    double write = 0; // one one-group write
    double pump = 0;
    double apply = 0;

    LeastTimes() {
        const session::Pacing p;
        const double byte = p.wireByteMicros / 1000.0;
        const protocol::Frame ask =
            protocol::Encode(protocol::Request::Read(1, protocol::CmdGroup));
        const std::vector<std::uint8_t> group(model::kImageSize, 0);
        const protocol::Frame reply = protocol::BuildReplyFrame(1, 0, protocol::CmdGroup, 0, group);
        std::array<std::uint8_t, model::kImageSize> bytes{};
        const protocol::Frame put =
            protocol::Encode(protocol::Request::GroupWrite(1, protocol::CmdGroup, 0, bytes));
        const double processing =
            std::chrono::duration<double, std::milli>(device::BusOptions{}.processingDelay).count();
        read = (static_cast<double>(ask.size() + reply.size())) * byte + processing;
        write = static_cast<double>(put.size()) * byte;
        pump = p.pump;
        apply = p.groupWriteWait;
    }
    // The source read, then per target a read, a write and a read-back on the bus; or, were
    // there few targets, one target's write, wait and read-back.
    double wholeInterleaved(int n) const {
        return read + std::max(n * (read + write + read), read + write + apply + read);
    }
    double wholeOneAtATime(int n) const { return read + n * read + n * (write + apply + read); }
    double blocks(int n, int perTarget) const {
        return read + n * read + n * perTarget * pump + n * read;
    }
};

struct Run {
    double ms = 0;
    int verified = 0;
};

Run Copy(session::DeviceSession& s, session::CopyJob job) {
    QElapsedTimer clock;
    clock.start();
    const auto r = Await<session::CopyReport>(
        [&](session::Done<session::CopyReport> done) { s.copyToUnits(job, {}, done); });
    Run out;
    out.ms = static_cast<double>(clock.elapsed());
    if (r && r->ok())
        for (const auto& t : r->value->targets)
            out.verified += t.result == session::CopyResult::Verified ? 1 : 0;
    else
        std::fprintf(stderr, "the copy failed: %s\n",
                     r ? r->failure.what.toUtf8().constData() : "no end");
    return out;
}

// Unit 1's fields changed so that every target differs from it: band gains of High.
bool ChangeSource(session::DeviceSession& s, int bands, int code) {
    s.setUnit(0);
    const auto read = Await<protocol::GroupReply>(
        [&](session::Done<protocol::GroupReply> done) { s.readWorkingGroup(done); });
    if (!read || !read->ok())
        return false;
    model::GroupImage after = read->value->image;
    for (int b = 0; b < bands; ++b)
        model::WriteCode(after, {&model::Param(model::Place::Band, "gain"), model::High, b},
                         code + b);
    const auto w = Await<session::BlocksWritten>([&](session::Done<session::BlocksWritten> done) {
        s.writeBlocks(read->value->image, after, done);
    });
    return w && w->ok() && !w->value->untaken;
}

session::CopyJob Job(model::CopyScope scope, bool oneAtATime) {
    session::CopyJob j;
    j.sourceUnit = 0;
    j.scope = std::move(scope);
    j.oneAtATime = oneAtATime;
    for (int id = 2; id <= kUnits; ++id)
        j.targets.push_back(static_cast<std::uint8_t>(id - 1));
    return j;
}

void Print(const char* what, const Run& run, double least, int targets) {
    std::printf("%-44s %7.1f s   least %7.1f s   %.3f x   %d of %d verified\n", what,
                run.ms / 1000.0, least / 1000.0, run.ms / least, run.verified, targets);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool oneAtATime = true;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--skip-one-at-a-time")
            oneAtATime = false;

    apptest::Sim sim({QStringLiteral("--ids"), QStringLiteral("1-%1").arg(kUnits)});
    if (sim.path().isEmpty()) {
        std::fprintf(stderr, "dspsim did not start\n");
        return 1;
    }
    session::DeviceSession s(session::Pacing{}, session::DeviceSession::Role::Client);
    if (!s.open(sim.path())) {
        std::fprintf(stderr, "the port did not open\n");
        return 1;
    }
    const LeastTimes least;
    const int n = kUnits - 1;
    std::printf("least times from: a working group read %.1f ms, a one-group write %.1f ms, "
                "a block write %.0f ms, the wait after a one-group write %.0f ms\n",
                least.read, least.write, least.pump, least.apply);

    if (!ChangeSource(s, 1, 20))
        return 1;
    Print("whole working group to 19, interleaved", Copy(s, Job(model::CopyScope::Whole(), false)),
          least.wholeInterleaved(n), n);

    if (!ChangeSource(s, 10, 30))
        return 1;
    Print("high.eq (10 blocks) to 19",
          Copy(s, Job(model::CopyScope::Of({{model::SectionKind::Eq, model::High}}), false)),
          least.blocks(n, 10), n);

    if (oneAtATime) {
        if (!ChangeSource(s, 1, 40))
            return 1;
        Print("whole working group to 19, one at a time",
              Copy(s, Job(model::CopyScope::Whole(), true)), least.wholeOneAtATime(n), n);
    }
    return 0;
}
