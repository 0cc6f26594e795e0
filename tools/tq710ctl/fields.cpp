/*
 * Turns typed text such as "main.eq3.freq=1000" into a field and the code to store, and turns
 * codes and fields back into text for messages and help. Converting values and finding places in
 * the image is left to the model: a Field is passed on as a model::ChannelField through inMap().
 * ParseAssignment runs the whole path, from splitting the text through FindField and ParseValue to
 * HeldNote, and hands back either an assignment or a finished message without touching an image.
 * DefAccepts words the accepted values for both the error messages and the field list.
 */
#include "fields.h"

#include "model/block_map.h"
#include "model/copy_plan.h"
#include "model/field_values.h"
#include "model/strip_scale.h"
#include "model/value_text.h"

#include <algorithm>

namespace ctl {

namespace {

using model::Coding;
using model::ParamField;
using model::Place;

using model::AsciiLower;
using model::TrimBlanks;

// The highest gain position a channel's typed gain is held to: Low's ends at 0 dB.
int GainMaxOf(int channel) {
    return model::ScaleOf(Coding::StripGain, channel)->top;
}

// Bit c of the set stands for channel c. The two named sets become the placeholder words that the
// heading of FieldListText explains; any other set is spelled out, so bits 1 and 2 alone give
// "high|mid".
std::string ChannelsText(model::ChannelSet channels) {
    if (channels == model::kAllChannels)
        return "CHANNEL";
    if (channels == model::kOutputs)
        return "OUTPUT";
    std::string out;
    for (int c = 0; c < model::kChannelCount; ++c) {
        if ((channels & (1u << c)) == 0)
            continue;
        if (!out.empty())
            out += "|";
        out += model::ChannelName(c);
    }
    return out;
}

std::string DefAccepts(const ParamField& def, int channel);

// " (mute is a field of high, mid and low)" for a field that another channel has.
std::string OtherChannels(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos)
        return {};
    // Only the first dot splits the name, and the part before it is not checked, so a mistyped
    // channel gets the hint as well.
    const std::string key = AsciiLower(name.substr(dot + 1));
    for (const ParamField& s : model::kParamFields) {
        // A band field's key follows "eqN." in its full name, so a match on the bare key would
        // suggest a name that FindField does not accept.
        if (s.place == Place::Band || s.key != key)
            continue;
        std::string owners;
        for (int c = 0; c < model::kChannelCount; ++c) {
            if (!s.ownedBy(c))
                continue;
            if (!owners.empty())
                owners += ", ";
            owners += model::ChannelName(c);
        }
        return " (" + key + " is a field of " + owners + ")";
    }
    return {};
}

} // namespace

model::ChannelField Field::inMap() const {
    return {def, channel, band};
}

std::string_view ChannelName(int channel) {
    return model::ChannelName(channel);
}

std::optional<int> ChannelOf(std::string_view name) {
    return model::ChannelOfName(name);
}

std::string Field::name() const {
    return model::FieldName(inMap());
}

int Field::block() const {
    return inMap().block();
}

std::vector<Field> FieldsOf(int channel) {
    std::vector<Field> fields;
    for (const model::ChannelField& f : model::FieldsOf(channel))
        fields.push_back({f.field, f.channel, f.band});
    return fields;
}

// Builds the name of each field in turn and compares it whole. Only the typed name is lowered, so
// the model's field names have to be lower case to be found.
std::optional<Field> FindField(std::string_view name) {
    const std::string lower = AsciiLower(name);
    for (int c = 0; c < model::kChannelCount; ++c)
        for (const Field& f : FieldsOf(c))
            if (f.name() == lower)
                return f;
    return std::nullopt;
}

int StoredCode(const model::GroupImage& image, const Field& field) {
    return model::ReadCode(image, field.inMap());
}

void StoreCode(model::GroupImage& image, const Field& field, int code) {
    model::WriteCode(image, field.inMap(), code);
}

Shown Show(const Field& field, int code) {
    const model::CodeMeaning m = model::MeaningOf(field.inMap(), code);
    return {model::TextWithUnit(field.inMap(), code), m.value, m.known};
}

std::optional<int> ParseValue(const Field& field, std::string_view text) {
    if (const auto typed = model::ParseTyped(field.inMap(), text))
        return typed->code;
    return std::nullopt;
}

std::optional<std::string> HeldNote(const Field& field, std::string_view text) {
    const auto typed = model::ParseTyped(field.inMap(), text);
    // Text that does not parse and a number within range both end here, so an empty result does
    // not mean that the value was accepted; ParseValue decides that.
    if (!typed || !typed->heldTo)
        return std::nullopt;
    const std::string_view unit = model::UnitOf(field.def->coding);
    std::string note = typed->number;
    if (!unit.empty())
        note.append(" ").append(unit);
    note.append(" for ").append(field.name()).append(" held to ");
    note.append(model::GeneralText(*typed->heldTo));
    if (!unit.empty())
        note.append(" ").append(unit);
    return note;
}

namespace {

// A negative channel asks for the definition as a whole, as the field list does. Only strip gain
// then names its limits by channel; any other coding is described as for channel 0.
std::string DefAccepts(const ParamField& def, int channel) {
    if (def.coding != Coding::StripGain || channel >= 0)
        return model::AcceptedValues(def, std::max(channel, 0));
    // Either limit, with the channels that have it.
    std::string low, high;
    // Here low and high are the two upper limits, not the channels of those names. A channel whose
    // scale does not end at kMainGainMax is listed under kOutputGainMax.
    for (int ch = 0; ch < model::kChannelCount; ++ch) {
        std::string& to = GainMaxOf(ch) == model::kMainGainMax ? low : high;
        to += (to.empty() ? "" : ", ") + std::string(ChannelName(ch));
    }
    return "dB, -60 to " + model::GeneralText(model::StripGainDb(model::kMainGainMax)) + " (" +
           low + ") or to +" + model::GeneralText(model::StripGainDb(model::kOutputGainMax)) +
           " (" + high + ")";
}

} // namespace

std::string AcceptedValues(const Field& field) {
    return DefAccepts(*field.def, field.channel);
}

namespace {

// "\"text\"", built by appending: GCC 12 warns wrongly about a temporary string put after
// a literal with operator+ in optimised builds.
std::string Quoted(std::string_view text) {
    std::string q = "\"";
    q.append(text).append("\"");
    return q;
}

} // namespace

std::variant<Assignment, AssignmentError> ParseAssignment(std::string_view text) {
    // The first "=" splits, so any later one stays in the value. Blanks are trimmed from the name
    // only; the value reaches the parser as typed.
    const auto eq = text.find('=');
    if (eq == std::string_view::npos)
        return AssignmentError{std::string("expected FIELD=VALUE, got ").append(Quoted(text))};
    const std::string_view name = TrimBlanks(text.substr(0, eq));
    const std::string_view value = text.substr(eq + 1);
    const std::optional<Field> field = FindField(name);
    if (!field) {
        std::string message = "unknown field ";
        message.append(Quoted(name)).append(OtherChannels(name));
        return AssignmentError{message};
    }
    const std::optional<int> code = ParseValue(*field, value);
    if (!code) {
        std::string message = field->name();
        message.append(": ").append(Quoted(value)).append(" is not a value of this field (");
        message.append(AcceptedValues(*field)).append(")");
        return AssignmentError{message};
    }
    // ParseValue keeps only the code, so HeldNote parses the value again to learn whether it was
    // held to a limit.
    return Assignment{*field, *code, HeldNote(*field, value).value_or(std::string())};
}

std::string FieldListText() {
    constexpr std::size_t kValueColumn = 28;
    constexpr std::size_t kWidth = 80;
    std::string out = "Fields (CHANNEL is main, high, mid or low; OUTPUT is high, mid or low;\n"
                      "N is a band, 1 to 10):\n";
    for (const ParamField& s : model::kParamFields) {
        std::string line = "  " + ChannelsText(s.channels) + ".";
        if (s.place == Place::Band)
            line += "eqN.";
        line += s.key;
        // Pads to column 28, but leaves at least one blank after a longer name: 30 characters
        // become 31.
        line.resize(std::max(line.size() + 1, kValueColumn), ' ');
        // The values, broken after a comma where the line would grow too long.
        std::size_t column = line.size();
        const std::string values = DefAccepts(s, -1);
        std::size_t from = 0;
        while (from < values.size()) {
            std::size_t to = values.find(", ", from);
            // A piece keeps its comma and blank, so the pieces joined give back the text
            // unchanged; the last one runs to the end.
            to = to == std::string::npos ? values.size() : to + 2;
            const std::string_view piece(values.data() + from, to - from);
            // At the value column itself a piece is placed however long it is, since a break there
            // would gain no room. The extra column is for the blank that ends a piece and is
            // trimmed later: from column 60, a piece of 21 stays and one of 22 moves down.
            if (column > kValueColumn && column + piece.size() > kWidth + 1) {
                while (line.back() == ' ')
                    line.pop_back();
                line.append("\n").append(kValueColumn, ' ');
                column = kValueColumn;
            }
            line += piece;
            column += piece.size();
            from = to;
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    out += "Numbers are held to the field's range and stored as its nearest step; a number\n"
           "may carry its unit (1000Hz, -6dB, 1.2ms).\n";
    return out;
}

} // namespace ctl
