#pragma once

#include "link/serial_link.h"
#include "model/group_image.h"
#include "model/system_data.h"
#include "protocol/encoder.h"
#include "protocol/frame.h"
#include "protocol/pacing.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace ctl {

// The waits of the command line, in milliseconds: the device's pacing, as the window keeps it.
struct ClientTiming {
    int replyTimeout = protocol::pacing::kReplyTimeoutMs;
    int pumpTick = protocol::pacing::kPumpTickMs;
    int storedGroupRead = protocol::pacing::kStoredGroupReadMs;
    int storedGroupWrite = protocol::pacing::kStoredGroupWriteMs;
    int nameWrite = protocol::pacing::kNameWriteMs;
    int groupWriteWait = protocol::pacing::kGroupWriteWaitMs;
    int namesReadDelay = protocol::pacing::kNamesReadDelayMs;
    int searchProbe = protocol::pacing::kSearchProbeMs;

    // A test hook: every pacing interval times `factor`. The reply timeout keeps at least
    // 1.5 s, so that a loaded machine still answers within it; the search's probe is not
    // scaled, since a device that answers after its probe is not counted.
    ClientTiming scaled(double factor) const;
};

// Requests and their replies on one serial port. A read is sent, its reply awaited within
// the timeout and, when it is lost or another reply comes instead, asked for once more;
// then the read fails. Writes are never answered. Everything waits with a local event loop,
// so the caller's code reads as the sequence of frames it sends.
class DeviceClient : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Answered, // the reply to this request
        Lost,     // nothing complete within the timeout
        Stray,    // a complete frame that is not this request's reply (another id, command
                  // or index, a wrong end byte or length)
        PortLost, // the port went away
    };
    struct Exchange {
        Outcome outcome = Outcome::Lost;
        std::vector<std::uint8_t> frame; // the reply, or the stray frame
        std::span<const std::uint8_t> payload() const;
        bool answered() const { return outcome == Outcome::Answered; }
    };
    enum class Attempts { Once = 1, Twice = 2 };

    explicit DeviceClient(const ClientTiming& timing, QObject* parent = nullptr);
    ~DeviceClient() override;

    // Opens the port at 9600 8N1; on failure openFailure() says why and what to do.
    bool open(const QString& location);
    const QString& openFailure() const { return openFailure_; }
    const QString& location() const { return location_; }

    // A read request (kind A2) to wire id `id`, and its reply.
    Exchange read(std::uint8_t id, std::uint8_t command, std::uint8_t index = 0,
                  Attempts attempts = Attempts::Twice);
    // Whether wire id `id` answers a meter request within `ms`; the search's probe, which
    // waits the whole `ms` either way so that no two devices answer at once.
    bool probe(std::uint8_t id, int ms);

    // A write unit of the image as the window's pump sends it (protocol/block_request.h):
    // blocks 0-74 and the system block, 79.
    bool writeUnit(std::uint8_t id, int unit, const model::GroupImage& image,
                   const model::SystemData& system);
    bool writeName(std::uint8_t id, std::uint8_t group,
                   std::span<const std::uint8_t, protocol::kNamePayload> name);
    // A 640-byte group write: the ten header bytes, then payload, checksum and end byte.
    bool writeGroup(std::uint8_t id, std::uint8_t command, std::uint8_t index,
                    std::span<const std::uint8_t, protocol::kGroupPayload> group);

    // Waits, with the event loop running: `ms`, or until `ms` after `since` started.
    void wait(int ms);
    void waitSince(const QElapsedTimer& since, int ms);

    bool portLost() const { return link_.portLost(); }
    const ClientTiming& timing() const { return timing_; }

private:
    void send(std::span<const std::uint8_t> bytes);
    Exchange await(std::uint8_t id, std::uint8_t command, std::uint8_t index, int ms);
    void onData(const QByteArray& bytes);

    ClientTiming timing_;
    transport::SerialLink link_;
    protocol::Encoder encoder_;
    std::vector<std::uint8_t> rx_;
    QString location_;
    QString openFailure_;

    // The reply being awaited, if any.
    struct Awaited {
        std::uint8_t id;
        std::uint8_t command;
        std::uint8_t index;
        Exchange result;
        bool done = false;
    };
    Awaited* awaited_ = nullptr;
    QEventLoop* loop_ = nullptr;
};

} // namespace ctl
