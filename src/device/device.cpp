/*
 * Carries out requests on one emulated unit and builds the states a unit can start in.
 * ParseRequest splits a frame into fields, and ApplyRequest passes it by kind to applyWrite or
 * applyRead, which work directly on the given Device. A write changes the device and returns
 * nothing; a read returns a payload, and reading a numbered group also recalls it. MakeLively
 * draws a unit's habits from unitHash, so they depend on its id alone and repeat from run to run.
 */
#include "device/device.h"

#include "model/block_map.h"
#include "model/defaults.h"
#include "protocol/frame.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <string_view>

namespace device {

namespace {

using protocol::Command;

constexpr int kFactoryThresholdIndex = 5; // 60 degrees

// storedGroup subtracts one and indexes without a check, so a group number taken from a frame has
// to pass here first.
bool isGroupNumber(int n) {
    return n >= 1 && n <= model::kGroupCount;
}

std::vector<std::uint8_t> copyOf(std::span<const std::uint8_t> s) {
    return {s.begin(), s.end()};
}

// The command number of a block write doubles as its channel number. The copy below does not look
// at the length: applyWrite lets in only payloads of kBlockPayload bytes.
void applyBlockWrite(Device& dev, const Request& req) {
    const int channel = req.command;
    if (req.subIndex >= model::ChannelBlockCount(channel))
        return; // no such slot: a real unit ignores it rather than spill into the next channel
    auto block = dev.working.block(model::ChannelBase(channel) + req.subIndex);
    std::copy(req.payload.begin(), req.payload.end(), block.begin());
}

void applySystemBlock(Device& dev, const Request& req) {
    auto& bytes = dev.system.bytes;
    // Must be read before the copy, which overwrites the byte userId() looks at. A block with id 0
    // sent to unit 7 thus changes the other bytes but leaves it unit 7.
    const int oldId = dev.userId();
    std::copy(req.payload.begin(), req.payload.end(), bytes.begin());
    // An id of 0 would put the device on the broadcast wire id, above 250 off the bus:
    // either way it could never be reached again, so the unit keeps the id it had.
    const int newId = bytes[model::SystemData::kDeviceId];
    if (newId < model::SystemData::kMinDeviceId || newId > model::SystemData::kMaxDeviceId)
        bytes[model::SystemData::kDeviceId] = static_cast<std::uint8_t>(oldId);
}

// Every known command demands its exact payload length before anything is copied. A wrong length,
// a bad group number or an unknown command changes nothing, and the sender is not told.
void applyWrite(Device& dev, const Request& req) {
    const std::size_t n = req.payload.size();
    switch (req.command) {
    case protocol::CmdMainBlock:
    case protocol::CmdHighBlock:
    case protocol::CmdMidBlock:
    case protocol::CmdLowBlock:
        if (n == protocol::kBlockPayload)
            applyBlockWrite(dev, req);
        break;
    case protocol::CmdSystemBlock:
        if (n == protocol::kBlockPayload)
            applySystemBlock(dev, req);
        break;
    case protocol::CmdPresetName:
        // Saving a preset is just this name write: the working group goes into the slot.
        if (n == protocol::kNamePayload && isGroupNumber(req.index)) {
            auto name = dev.names.name(req.index);
            std::copy(req.payload.begin(), req.payload.end(), name.begin());
            dev.storedGroup(req.index) = dev.working;
            dev.system.bytes[model::SystemData::kCurrentGroup] = req.index;
        }
        break;
    // Replaces the running group only. The current group number stays, so the working data may
    // then differ from the slot it names.
    case protocol::CmdGroup:
        if (n == protocol::kGroupPayload)
            std::copy(req.payload.begin(), req.payload.end(), dev.working.bytes.begin());
        break;
    case protocol::CmdStoredGroup:
        if (n == protocol::kGroupPayload && isGroupNumber(req.index)) {
            // Only the slot changes: the running group keeps its values even if this slot is the
            // current one, until the next recall.
            auto& g = dev.storedGroup(req.index);
            std::copy(req.payload.begin(), req.payload.end(), g.bytes.begin());
        }
        break;
    default:
        break;
    }
}

std::optional<ReplyPayload> applyRead(Device& dev, const Request& req, SimTime now, bool badIdent) {
    switch (req.command) {
    case protocol::CmdVersion: {
        const std::string_view id =
            badIdent ? kBadIdentification : std::string_view(protocol::kIdentification);
        return ReplyPayload{{id.begin(), id.end()}};
    }
    case protocol::CmdPresetNames: {
        ReplyPayload r;
        r.bytes.reserve(protocol::kNamesPayload);
        for (int g = 1; g <= model::kGroupCount; ++g) {
            const auto name = dev.names.name(g);
            r.bytes.insert(r.bytes.end(), name.begin(), name.end());
        }
        return r;
    }
    case protocol::CmdSystemData:
        return ReplyPayload{copyOf(dev.system.bytes)};
    // Index 0 just reports the running group. Index 3 first copies slot 3 over it, so unsaved
    // edits are lost; CmdStoredGroup reads a slot without that effect.
    case protocol::CmdGroup:
        if (req.index == 0)
            return ReplyPayload{copyOf(dev.working.bytes)};
        if (!isGroupNumber(req.index))
            return std::nullopt;
        // A recall: the stored group becomes the running one, then is reported.
        Recall(dev, req.index);
        return ReplyPayload{copyOf(dev.working.bytes)};
    case protocol::CmdStoredGroup:
        if (!isGroupNumber(req.index))
            return std::nullopt;
        return ReplyPayload{copyOf(dev.storedGroup(req.index).bytes)};
    case protocol::CmdMeter: {
        const auto p = MeterPayload(dev.meter, dev.thresholdIndex(), now);
        return ReplyPayload{copyOf(p)};
    }
    default:
        return std::nullopt;
    }
}

// A well-mixed number from a unit's id and what it is wanted for (the finaliser of
// splitmix64), so neighbouring ids get unrelated values.
std::uint64_t unitHash(int userId, std::uint64_t purpose) {
    // Unsigned arithmetic wraps modulo 2^64, so the same id and purpose give the same number
    // everywhere. Changing a constant changes the names, swings and recall times of the lively
    // units.
    std::uint64_t z = static_cast<std::uint64_t>(userId) * 0x9E3779B97F4A7C15ULL + purpose;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

constexpr std::array<std::string_view, 12> kLivelyNames = {
    "Live Music", "Speech", "Background", "Club Night", "Theatre",    "Conference",
    "Worship",    "Lobby",  "Bar",        "Terrace",    "Stage Left", "Stage Right"};
constexpr int kLivelyPresets = 4;

} // namespace

// Time is cut into periods of 300 to 899 seconds, shifted by a phase, and the period's number
// picks the preset. With period 400 and phase 150, epoch 0 lasts through second 249 and epoch 1
// begins at 250. Two epochs in a row may draw the same preset, and then no change is seen.
int LivelyPresetAt(int userId, SimTime now) {
    const auto period = static_cast<long long>(300 + unitHash(userId, 11) % 600);
    const auto phase =
        static_cast<long long>(unitHash(userId, 12) % static_cast<std::uint64_t>(period));
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    const long long epoch = (seconds + phase) / period;
    // Later epochs count from 1001 up, clear of the small purpose numbers used for the other
    // draws.
    const std::uint64_t purpose = epoch <= 0 ? 10 : 1000 + static_cast<std::uint64_t>(epoch);
    return 1 + static_cast<int>(unitHash(userId, purpose) % kLivelyPresets);
}

// Overwrites the working group, edits included. The caller must pass a valid group number, as
// nothing is checked here.
void Recall(Device& dev, int group) {
    dev.working = dev.storedGroup(group);
    dev.system.bytes[model::SystemData::kCurrentGroup] = static_cast<std::uint8_t>(group);
}

void MakeLively(Device& dev) {
    using std::chrono::seconds;
    const int id = dev.userId();
    // Purposes 1 to 9 are used here and 10 to 12 in LivelyPresetAt. A new draw needs a number of
    // its own, or it will move in step with an existing one.
    auto pick = [id](std::uint64_t purpose, std::uint64_t count) {
        return static_cast<long long>(unitHash(id, purpose) % count);
    };

    MeterState& m = dev.meter;
    m.fixedCelsius.reset();
    // The extremes are 30 - 5 = 25 and 53.5 + 5 = 58.5 degrees.
    m.baseCelsius = 30.0 + 0.5 * static_cast<double>(pick(1, 48)); // 30-53.5
    m.driftCelsius = 2.0 + 0.5 * static_cast<double>(pick(2, 7));  // 2-5
    m.driftPeriod = seconds(600 + pick(3, 600));                   // 10-20 minutes
    m.driftPhase = seconds(pick(4, m.driftPeriod.count()));

    LimiterCycle limiter;
    limiter.period = seconds(60 + pick(5, 120)); // every 1-3 minutes
    // The longest hold, 27 seconds, is below the shortest period, 60, so the limiter lets go in
    // every cycle.
    limiter.length = seconds(8 + pick(6, 20));   // for 8-27 seconds
    limiter.phase = seconds(pick(7, limiter.period.count()));
    limiter.depthDb = 1 + static_cast<int>(pick(8, 6));
    m.limiter = limiter;

    // The id in every name keeps two units' presets apart even where the words repeat.
    const auto first = static_cast<std::size_t>(pick(9, kLivelyNames.size()));
    // A step of 5 shares no factor with the 12 names, so the four picks differ: starting at 10
    // gives 10, 3, 8 and 1.
    for (int g = 1; g <= kLivelyPresets; ++g) {
        std::string name(
            kLivelyNames[(first + static_cast<std::size_t>(g - 1) * 5) % kLivelyNames.size()]);
        name.append(" ");
        name.append(std::to_string(id));
        dev.names.setName(g, name);
    }
    // Copies the slot as it is now, so the stored groups must be filled before MakeLively is
    // called.
    Recall(dev, LivelyPresetAt(id, SimTime{0}));
}

Device MakeFactoryDevice(int userId) {
    Device dev;
    model::Init_value(dev.working);
    for (auto& g : dev.stored)
        model::Init_value(g);
    for (int g = 1; g <= model::kGroupCount; ++g)
        dev.names.setName(g, "");
    // Group numbers start at 1, so 0 names no slot.
    dev.system.bytes[model::SystemData::kCurrentGroup] = 0;
    dev.system.bytes[model::SystemData::kDeviceId] = static_cast<std::uint8_t>(userId);
    dev.system.bytes[model::SystemData::kTemperatureThreshold] = kFactoryThresholdIndex;
    return dev;
}

Device MakeDevice(InitialState state, int userId) {
    return state == InitialState::Factory ? MakeFactoryDevice(userId) : MakeDemoDevice(userId);
}

Request ParseRequest(std::span<const std::uint8_t> frame) {
    Request r;
    r.deviceId = frame[protocol::kOffDeviceId];
    r.kind = frame[protocol::kOffKind];
    r.index = frame[protocol::kOffIndex];
    r.command = frame[protocol::kOffCommand];
    r.subIndex = frame[protocol::kOffSubIndex];
    // The subtraction is unsigned, so the frame must have at least kFrameOverhead bytes; exactly
    // that many give an empty payload.
    r.payload = frame.subspan(protocol::kOffPayload, frame.size() - protocol::kFrameOverhead);
    return r;
}

// A kind that is neither read nor write changes nothing and gets no reply. badIdent affects the
// version reply only.
std::optional<ReplyPayload> ApplyRequest(Device& dev, const Request& req, SimTime now,
                                         bool badIdent) {
    if (req.kind == protocol::kKindWrite) {
        applyWrite(dev, req);
        return std::nullopt;
    }
    if (req.kind == protocol::kKindRead)
        return applyRead(dev, req, now, badIdent);
    return std::nullopt;
}

} // namespace device
