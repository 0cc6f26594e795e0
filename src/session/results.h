#pragma once

#include "model/group_image.h"
#include "model/preset_names.h"
#include "model/system_data.h"
#include "protocol/replies.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the operations of the session give back: a typed value, or why there is none.
namespace session {

// What became of a request, or of the operation it was part of.
enum class Outcome {
    Answered,  // the reply to the request
    Lost,      // nothing complete within the time
    Stray,     // a complete frame that is not the request's reply
    PortLost,  // the link went away
    Ended,     // Connect or Disconnect ended the operation
    Cancelled, // the caller asked it to stop; it stopped between two frames
    Refused,   // the unit's answer forbids going on (see Failure::what)
};

// The head of a frame that came instead of a reply, as it came.
struct FrameHead {
    std::uint8_t deviceId = 0;
    std::uint8_t kind = 0;
    std::uint8_t index = 0;
    std::uint8_t command = 0;
    std::uint8_t subIndex = 0;
    std::uint16_t length = 0;
};

// Why an operation did not get to its end.
struct Failure {
    Outcome outcome = Outcome::Lost;
    QString what;        // the request that failed: "stored group 7"
    std::uint8_t id = 0; // the wire id it was asked of
    std::optional<FrameHead> stray;
    int done = 0; // how far the operation got: groups, blocks or probes done
};

template <class T> struct Result {
    std::optional<T> value;
    Failure failure;

    bool ok() const { return value.has_value(); }
    static Result Ok(T v) {
        Result r;
        r.value.emplace(std::move(v));
        r.failure.outcome = Outcome::Answered;
        return r;
    }
    static Result Fail(Failure f) {
        Result r;
        r.failure = std::move(f);
        return r;
    }
};

// Who is told how an operation ended.
template <class T> using Done = std::function<void(const Result<T>&)>;

struct Identification {
    std::string text; // 24 characters, as the unit sent them
    bool ours = false;
};

// What a unit says of itself: who it is, its preset names, its device-wide data, its meters.
struct UnitStatus {
    Identification identification;
    model::PresetNames names;
    model::SystemData system;
    protocol::MeterReading meter;
};

// The blocks a change wrote, and the working group read back after them.
struct BlocksWritten {
    std::vector<int> changed;
    model::GroupImage now;
    // The first block the unit holds otherwise than written.
    std::optional<int> untaken;
};

struct StoredGroups {
    std::vector<protocol::GroupReply> groups; // group k at k - 1
};

// Twenty groups written, and what came back of them.
struct GroupsRestored {
    model::PresetNames names;
    std::vector<int> differing; // groups the unit holds otherwise than written
    // The read-back stopped here: groups from this one on were not checked.
    std::optional<Failure> checkStopped;
    int checked = 0;
};

} // namespace session
