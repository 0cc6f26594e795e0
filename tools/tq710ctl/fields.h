#pragma once

#include "model/group_image.h"
#include "model/param_map.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The settings of a group as the command line names them: "main.eq3.freq", "high.mute",
// "low.limiter.release". The model's parameter map says where each lives in the image and
// its value meanings what a code stands for and how a typed text becomes one; here are the
// command line's own names and messages. `get` prints the fields, `set` parses with them,
// and a mistyped name lists them.
namespace ctl {

// One field of one channel (and band).
struct Field {
    const model::ParamField* def = nullptr;
    int channel = 0;
    int band = -1; // 0-9 for band fields

    std::string name() const; // "main.eq3.freq"
    int block() const;        // block number in the image
    model::ChannelField inMap() const;
};

// The channel names, in ChannelIndex order: "main", "high", "mid", "low".
std::string_view ChannelName(int channel);
std::optional<int> ChannelOf(std::string_view name);

// Every field of a channel: the channel's own, then band 1 to 10.
std::vector<Field> FieldsOf(int channel);
std::optional<Field> FindField(std::string_view name);

// The code a field stores in an image, and storing one.
int StoredCode(const model::GroupImage& image, const Field& field);
void StoreCode(model::GroupImage& image, const Field& field, int code);

// A stored code as the user reads it: the value's meaning, its text with the unit.
struct Shown {
    std::string text;                              // "1000 Hz", "HS12", "on", "-"
    std::variant<double, std::string, bool> value; // 1000.0, "HS12", true, "-"
    bool known = true;                             // false: a code outside the list
};
Shown Show(const Field& field, int code);

// A typed value turned into the code to store, by the command line's policy of the value
// meanings: numbers (with or without their unit) are held to the field's range and put on
// the nearest step of its scale, exactly as the window's typed values are; names of list
// items are matched without regard to case. Nothing for a text that is not a value of the
// field.
std::optional<int> ParseValue(const Field& field, std::string_view text);
// What a field accepts, for messages: "Hz, 19.7 to 21900".
std::string AcceptedValues(const Field& field);

// A typed number beyond the field's range, as the user is told of it: "+3 dB for low.gain
// held to 0 dB". Nothing for a number within the range and for anything else.
std::optional<std::string> HeldNote(const Field& field, std::string_view text);

struct Assignment {
    Field field;
    int code = 0;
    std::string held; // what HeldNote says of the typed value, or empty
};
struct AssignmentError {
    std::string message;
};
// "main.eq3.freq=1000"
std::variant<Assignment, AssignmentError> ParseAssignment(std::string_view text);

// The list of valid fields, one line each, for help and for a mistyped name.
std::string FieldListText();

} // namespace ctl
