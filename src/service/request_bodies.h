#pragma once

#include "model/copy_plan.h"
#include "model/param_map.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The JSON bodies of the control service's writes, read and checked before anything is sent:
// each field name against the model's fields, each value by the model's rules for a typed
// value, each refusal naming what it refused in tq710ctl's words. Pure: no session, no Qt.
namespace service::bodies {

// A refusal: the message of a 400 answer.
struct BodyError {
    std::string message;
};

// One field to write: the field, the code it is to hold and, for a number beyond its scale,
// what it was held to ("12 dB for high.gain held to 6 dB"), as tq710ctl set says it.
struct FieldWrite {
    model::ChannelField field;
    std::string name; // "high.gain"
    int code = 0;
    std::string held; // empty unless held to the scale
};

// PATCH /v1/units/{id}: {"high.gain": -3, "low.mute": true}. Numbers for fields of numbers
// (in the field's unit), true or false for a switch, a text for a list's item (a type, the
// bridge mode) and for the polarity ("+" or "-"). Names without regard to case, each once.
std::variant<std::vector<FieldWrite>, BodyError> ParseFields(std::string_view body);

// POST /v1/units/{id}/step: {"field": "main.gain", "by": 0.5}, a field of numbers and an
// amount other than 0.
struct StepRequest {
    model::ChannelField field;
    std::string name;
    double by = 0;
};
std::variant<StepRequest, BodyError> ParseStep(std::string_view body);

// The code a step leads to from `code`: the value plus `by`, on its nearest step and at least
// one step away in the direction of `by`, held to the scale; `held` says so when it was.
struct Stepped {
    int code = 0;
    std::string held; // "main.gain held to 6 dB"; empty when within the scale
};
Stepped StepFrom(const model::ChannelField& field, int code, double by);

// POST /v1/units/{id}/preset: {"recall": 3} or {"save": 3, "name": "Club"}; slots 1 to 8, a
// name of at most 19 printable ASCII characters, trimmed as the window trims it.
struct PresetRequest {
    bool save = false;
    int slot = 0;
    std::string name;
};
std::variant<PresetRequest, BodyError> ParsePreset(std::string_view body);

// POST /v1/copy: {"from": 2, "to": [3, 4], "sections": ["high.eq"], "dry_run": false,
// "one_at_a_time": false}. Without sections the whole working group. Ids 1 to 250, the
// targets each once and the source not among them.
struct CopyRequest {
    int from = 0;
    std::vector<int> to; // in the order given
    model::CopyScope scope;
    bool dryRun = false;
    bool oneAtATime = false;
};
std::variant<CopyRequest, BodyError> ParseCopy(std::string_view body);

// PUT /v1/units/{id}/threshold: {"degrees": 50}, one of the sensor's thresholds (70 down to 10
// in steps of 2). The threshold's index in the device-wide data, entry 0 for 70 degrees.
struct ThresholdRequest {
    int degrees = 0;
    int index = 0;
};
std::variant<ThresholdRequest, BodyError> ParseThreshold(std::string_view body);

// PUT /v1/units/{id}/device-id: {"id": 12}, the unit's new id, 1 to 250.
std::variant<int, BodyError> ParseDeviceId(std::string_view body);

} // namespace service::bodies
