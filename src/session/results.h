#pragma once

#include "model/copy_plan.h"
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

// ---- a copy of settings to many units -------------------------------------------------------

// What became of one target of a copy.
enum class CopyResult {
    Verified, // read back holding what was copied (in a dry run: holds it already)
    Differs,  // read back otherwise, after the blocks that differed were written again
    Offline,  // did not answer before anything was written to it
    // Written, but its read-back was lost or the copy ended before it; or a read of it was
    // spoilt or another unit's (then nothing was written to it).
    NotVerified,
    NotStarted,  // the copy ended (Cancel, a lost link) before anything was written to it
    HalfWritten, // the copy ended after some of its writes and before the others
};
// "verified", "differs", "offline", "not verified", "not started", "half-written"
const char* CopyResultName(CopyResult r);

// Where a target is in its copy, for the progress shown.
enum class CopyStep { Waiting, Reading, Writing, Applying, Checking, Done };
// "waiting", "reading", "writing", "applying", "checking", "done"
const char* CopyStepName(CopyStep s);

// A copy: what is copied from where to which units.
struct CopyJob {
    // The source's working group: read from `sourceUnit` first when one is given, else the
    // group given (the window's working group, a one-group file).
    std::optional<std::uint8_t> sourceUnit;
    model::GroupImage source;
    model::CopyScope scope;
    // Stored groups 1-20 copied besides, by 0x29, without names: read from the source unit
    // when one is given, else taken from `storedSource` (group k at k - 1, an all-groups file).
    std::vector<int> stored;
    std::vector<model::GroupImage> storedSource;
    std::vector<std::uint8_t> targets; // wire ids, each once, the source not among them
    bool dryRun = false;
    // One target after the other, each to its read-back, instead of interleaving them.
    bool oneAtATime = false;
};

// One target: where it got to, and what it holds otherwise than copied.
struct CopyTarget {
    std::uint8_t wireId = 0;
    CopyResult result = CopyResult::NotStarted;
    CopyStep step = CopyStep::Waiting;
    // Before the copy (a dry run): what differs. After it: what still differs.
    std::vector<model::FieldDifference> differences;
    // The bridge mode differs from the source's and a copy of sections leaves it alone.
    std::optional<model::FieldDifference> bridgeLeftAlone;
    bool wholeGroup = false;          // written (or to be written) with the one-group write
    std::vector<int> blocks;          // the blocks written (or to be written), lowest first
    std::vector<int> storedDiffering; // stored groups read back otherwise than written
    int writes = 0;                   // frames written to it so far
    bool rewritten = false;           // its differing blocks were written a second time
    QString why;                      // for offline and not verified: "answered as unit 4"
};

struct CopyReport {
    std::vector<CopyTarget> targets;   // in the order of the job's targets
    Outcome ended = Outcome::Answered; // Cancelled, PortLost or Ended when cut short
    bool dryRun = false;
    bool allVerified() const;
};

} // namespace session
