// The window's device session over arbitrary received bytes: its own receive path (the
// transport's signal, the receive buffer, the assembly, the dispatch to the handlers) with
// an operation running that the first byte chooses, the pump and the transfer ticks firing
// as the input decides between deliveries.
#include "fuzz_support.h"

#include "link/transport.h"
#include "model/group_image.h"
#include "model/system_data.h"
#include "protocol/assembly.h"
#include "protocol/frame.h"
#include "protocol/meter_reply.h"
#include "protocol/replies.h"
#include "session/device_session.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace protocol;
using Bytes = std::vector<std::uint8_t>;

// An open line that keeps what is written on it, until it is pulled out.
class FuzzTransport : public transport::Transport {
public:
    explicit FuzzTransport(std::vector<Bytes>* written) : written_(written) {}
    bool open(const QString&) override { return true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    void writeFrame(std::span<const std::uint8_t> frame) override {
        written_->emplace_back(frame.begin(), frame.end());
    }
    QString errorString() const override { return {}; }
    bool linkLost() const override { return lost_; }
    void pullOut() {
        lost_ = true;
        emit lost();
    }

private:
    std::vector<Bytes>* written_;
    bool open_ = true;
    bool lost_ = false;
};

// Every interval that is a timer stays as it is, so that no timer comes due during an input;
// every wait inside an operation is none.
session::Pacing FuzzPacing() {
    session::Pacing p;
    p.linkCloseDelay = 0;
    p.nameWriteDelay = 0;
    p.presetLoadDelay = 0;
    p.groupReadDelay = 0;
    p.groupWriteWait = 0;
    p.namesReadDelay = 0;
    p.wireByteMicros = 0;
    return p;
}

enum class Started { Nothing, AllGroupsSave, OneGroupSave, PresetLoad, DeviceWideChange, Count };

bool IsRead(const Bytes& f, std::uint8_t command, std::uint8_t index) {
    return f.size() == kFrameOverhead && f[kOffKind] == kKindRead && f[kOffCommand] == command &&
           f[kOffIndex] == index;
}

bool Asked(const std::vector<Bytes>& written, std::uint8_t command, std::uint8_t index) {
    return std::any_of(written.begin(), written.end(),
                       [&](const Bytes& f) { return IsRead(f, command, index); });
}

// A value a handler got was carried whole by a reply of its command that came in on the line:
// its payload begins with `payload` (from byte `from` of it on).
bool CameIn(std::span<const std::uint8_t> payload, std::uint8_t command, const Bytes& received,
            std::size_t from = 0) {
    for (std::size_t p = 0; p + kOffPayload + from + payload.size() <= received.size(); ++p) {
        const auto at = received.begin() + static_cast<std::ptrdiff_t>(p);
        if (at[0] != kHeaderByte || at[1] != kHeaderByte || at[2] != kHeaderByte ||
            at[kOffKind] != kReplyMarker || at[kOffCommand] != command)
            continue;
        if (std::equal(payload.begin(), payload.end(),
                       at + static_cast<std::ptrdiff_t>(kOffPayload + from)))
            return true;
    }
    return false;
}

// A group a handler got is the first 652 bytes of a reply that came in on the line.
bool GroupCameIn(const GroupReply& g, const Bytes& received) {
    const auto record = g.record();
    return std::search(received.begin(), received.end(), record.begin(), record.end()) !=
           received.end();
}

// The system block sent to `wireId` carries bytes 0-7 of that unit's own reply, as it came
// in, but for the one byte changed and a current group beyond the twenty, which is none.
bool CameFromTheUnit(const Bytes& block, const Bytes& received, int changed) {
    const auto payload = Payload(block);
    if (payload.size() != kBlockPayload)
        return false;
    const std::uint8_t wireId = block[kOffDeviceId];
    for (std::size_t p = 0; p + kOffPayload + kBlockPayload <= received.size(); ++p) {
        const auto at = received.begin() + static_cast<std::ptrdiff_t>(p);
        if (at[0] != kHeaderByte || at[1] != kHeaderByte || at[2] != kHeaderByte ||
            at[kOffDeviceId] != wireId || at[kOffCommand] != CmdSystemData)
            continue;
        bool same = true;
        for (int k = 0; k < int{kBlockPayload}; ++k) {
            const std::uint8_t was = at[kOffPayload + k];
            const bool none = k == model::SystemData::kCurrentGroup && was > model::kGroupCount &&
                              payload[k] == 0;
            same = same && (k == changed || was == payload[k] || none);
        }
        if (same)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Qt's own event dispatcher is the lighter one, and the loop here knows no other source.
    qputenv("QT_NO_GLIB", "1");
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto started = static_cast<Started>(data[0] % static_cast<int>(Started::Count));
    const std::span<const std::uint8_t> stream(data + 1, size - 1);

    std::vector<Bytes> written;
    // The session goes before the input ends, and with it every timer it left: nothing of
    // one input outlives it.
    auto session = std::make_unique<session::DeviceSession>(FuzzPacing());
    session::DeviceSession& s = *session;
    auto owned = std::make_unique<FuzzTransport>(&written);
    FuzzTransport* line = owned.get();
    s.openWith(std::move(owned));

    switch (started) {
    case Started::Nothing:
        break;
    case Started::AllGroupsSave:
        FUZZ_CHECK(s.readAllGroups());
        break;
    case Started::OneGroupSave:
        FUZZ_CHECK(s.readWorkingGroupForFile());
        break;
    case Started::PresetLoad:
        FUZZ_CHECK(s.loadPreset(2));
        break;
    case Started::DeviceWideChange:
        FUZZ_CHECK(s.changeDeviceWide(model::SystemData::kTemperatureThreshold, 3));
        break;
    case Started::Count:
        break;
    }

    Bytes received;
    int stored = 0;
    bool allIn = false;
    QObject::connect(&s, &session::DeviceSession::presetNamesArrived,
                     [&](const model::PresetNames& names) {
                         Bytes all;
                         for (int g = 1; g <= model::kGroupCount; ++g)
                             all.insert(all.end(), names.name(g).begin(), names.name(g).end());
                         FUZZ_CHECK(CameIn(all, CmdPresetNames, received));
                     });
    QObject::connect(&s, &session::DeviceSession::systemDataArrived,
                     [&](int, const model::SystemData& d) {
                         FUZZ_CHECK(CameIn(d.bytes, CmdSystemData, received));
                     });
    QObject::connect(&s, &session::DeviceSession::groupArrived, [&](const model::GroupImage& g) {
        FUZZ_CHECK(CameIn(g.bytes, CmdGroup, received));
    });
    QObject::connect(&s, &session::DeviceSession::meterArrived, [&](int, const MeterReading& m) {
        const Bytes tail = {
            static_cast<std::uint8_t>(m.reading >> 8), static_cast<std::uint8_t>(m.reading),
            static_cast<std::uint8_t>(m.attenuation),  static_cast<std::uint8_t>(m.values[0]),
            static_cast<std::uint8_t>(m.values[1]),    static_cast<std::uint8_t>(m.values[2])};
        FUZZ_CHECK(CameIn(tail, CmdMeter, received, meter::kOffReading));
    });
    QObject::connect(&s, &session::DeviceSession::groupForFile, [&](const GroupReply& g) {
        FUZZ_CHECK(GroupCameIn(g, received));
        FUZZ_CHECK(g.command == CmdGroup);
        FUZZ_CHECK(started == Started::OneGroupSave);
        FUZZ_CHECK(Asked(written, CmdGroup, 0));
    });
    // The stored groups come one by one, each after it was asked for: a file made of them
    // is the device's, in order.
    QObject::connect(&s, &session::DeviceSession::storedGroupArrived, [&](const GroupReply& g) {
        FUZZ_CHECK(GroupCameIn(g, received));
        FUZZ_CHECK(g.command == CmdStoredGroup && g.length == kGroupPayload);
        FUZZ_CHECK(started == Started::AllGroupsSave);
        FUZZ_CHECK(!allIn);
        ++stored;
        FUZZ_CHECK(g.index == stored);
        FUZZ_CHECK(Asked(written, CmdStoredGroup, static_cast<std::uint8_t>(stored)));
    });
    QObject::connect(&s, &session::DeviceSession::allGroupsArrived,
                     [&](const std::vector<GroupReply>& groups) {
                         FUZZ_CHECK(stored == model::kGroupCount);
                         FUZZ_CHECK(groups.size() == std::size_t{model::kGroupCount});
                         allIn = true;
                     });

    // The pieces arrive as a port delivers them, from the event loop: also while an
    // operation waits in a loop of its own for a reply. When the input is used up the line
    // is pulled out, which ends whatever still waits.
    fuzz::Deliveries deliveries(stream);
    bool finished = false;
    std::function<void()> deliver = [&] {
        const auto piece = deliveries.nextPiece();
        if (s.transport() != line) { // the session ended the link; the line is gone
            finished = true;
            return;
        }
        if (piece.empty()) {
            line->pullOut();
            finished = true;
            return;
        }
        received.insert(received.end(), piece.begin(), piece.end());
        emit line->bytesArrived(QByteArray(reinterpret_cast<const char*>(piece.data()),
                                           static_cast<qsizetype>(piece.size())));
        // What is left in the buffer is the start of a reply still to come.
        FUZZ_CHECK(s.receiveBuffered() <= kRxLimit);
        FUZZ_CHECK(s.receiveBuffered() == 0 ||
                   AssembleReply(s.receiveBuffer()).status == Assembly::Incomplete);
        // Between deliveries, now and then, a tick of the transfer, the pump or the watchdog.
        // The next piece is due whether or not the tick waits for a reply of its own.
        QTimer::singleShot(0, &s, [&] {
            QTimer::singleShot(0, &s, deliver);
            switch (deliveries.choose(8)) {
            case 0:
            case 1:
                s.tmr_apply20grpTimer();
                break;
            case 2:
                s.tmr_pulseframeTimer();
                break;
            case 3:
                s.tmr_disconnectTimer();
                break;
            default:
                break;
            }
        });
    };
    QTimer::singleShot(0, &s, deliver);
    while (!finished)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    session.reset();
    // No event loop runs around the input, so what was left to be deleted goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Device-wide bytes go back only as their unit sent them.
    for (const Bytes& f : written)
        if (f.size() > kOffCommand && f[kOffKind] == kKindWrite && f[kOffCommand] == CmdSystemBlock)
            FUZZ_CHECK(CameFromTheUnit(f, received, model::SystemData::kTemperatureThreshold));
    return 0;
}
