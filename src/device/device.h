#pragma once

#include "device/meter.h"
#include "model/group_image.h"
#include "model/preset_names.h"
#include "model/system_data.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace device {

// One emulated processor: what it runs, what it has stored, and its device-wide data.
struct Device {
    model::GroupImage working;
    std::array<model::GroupImage, model::kGroupCount> stored{}; // group n at [n - 1]
    model::PresetNames names;
    model::SystemData system;
    MeterState meter;

    // The id the user sees lives in the device-wide data, so a system block write moves it.
    int userId() const { return system.bytes[model::SystemData::kDeviceId]; }
    int wireId() const { return userId() - 1; }
    int thresholdIndex() const { return system.bytes[model::SystemData::kTemperatureThreshold]; }

    model::GroupImage& storedGroup(int group) {
        return stored[static_cast<std::size_t>(group - 1)];
    }
    const model::GroupImage& storedGroup(int group) const {
        return stored[static_cast<std::size_t>(group - 1)];
    }
};

enum class InitialState { Factory, Demo };

// Factory state: every group at the factory defaults, names blank, no current group,
// threshold index 5 (60 degrees).
Device MakeFactoryDevice(int userId);
// A three-way setting a newcomer can look at: crossovers, a few equaliser bands, named presets.
Device MakeDemoDevice(int userId);
Device MakeDevice(InitialState state, int userId);

// Gives a device a life of its own, as a unit among many on a venue's bus: its heat sink
// wanders in its own swing (between 25 and 59 degrees), its limiter holds the output
// down for some seconds every minute or few, and its first four presets get names of its own
// with one of them current, another one recalled every five to fifteen minutes as someone at
// its front panel would (see LivelyPresetAt). All of it follows from the device's id and the
// emulated time, so the same id at the same time always reads the same.
void MakeLively(Device& dev);
// The preset (1-4) a lively device on this id has recalled by `now`.
int LivelyPresetAt(int userId, SimTime now);
// Makes a stored group the running one, as a recall does.
void Recall(Device& dev, int group);

// A request as the bus has checked it (header, length, checksum and end byte are sound).
struct Request {
    std::uint8_t deviceId = 0;
    std::uint8_t kind = 0;
    std::uint8_t index = 0;
    std::uint8_t command = 0;
    std::uint8_t subIndex = 0;
    std::span<const std::uint8_t> payload;
};

// Reads a checked frame's fields; the span must stay alive while the request is used.
Request ParseRequest(std::span<const std::uint8_t> frame);

// What a device with the bad-identification fault answers: another firmware's string, which
// the program must refuse.
inline constexpr std::string_view kBadIdentification = "LUMENKORA V1.9.4        ";

struct ReplyPayload {
    std::vector<std::uint8_t> bytes;
};

// Applies a request addressed to this device and returns the payload of its reply, or
// nothing when the request is a write (never acknowledged) or one the device does not know.
std::optional<ReplyPayload> ApplyRequest(Device& dev, const Request& req, SimTime now,
                                         bool badIdent = false);

} // namespace device
