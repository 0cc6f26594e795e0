/*
 * Checks the JSON bodies of the service's requests and turns them into the typed requests that the
 * rest of the program acts on. Each Parse function first gets the body as an object through
 * ObjectOf, then checks members one by one and returns at the first fault, so a caller gets either
 * a complete request or one BodyError, never a part of one. Field values take a detour: a JSON
 * value becomes the text a user would type, and model::ParseTyped turns that into a device code.
 * StepFrom is the exception, as it reads no body: it computes the new code from the current one
 * and the amount ParseStep accepted.
 */
#include "request_bodies.h"

#include "json_reader.h"
#include "model/field_values.h"
#include "model/preset_names.h"
#include "model/sensor_scale.h"
#include "model/value_text.h"
#include "routes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace service::bodies {

namespace {

using json::Value;

std::string Quoted(std::string_view text) {
    std::string q = "\"";
    q.append(text).append("\"");
    return q;
}

// A double as a plain decimal, the shortest that reads back as it: what a typed number is.
std::string NumberText(double v) {
    // Fixed notation keeps exponents out of the text, so 1e3 becomes "1000". The buffer holds any
    // finite double that way: the largest has 309 digits, and 5e-324 takes 326 characters.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return "?";
    return std::string(buf, r.ptr);
}

// A JSON value as a message shows it: 3, true, "HS12", an array.
std::string ValueText(const Value& v) {
    if (v.isNumber())
        return NumberText(v.number());
    if (v.isBool())
        return v.boolean() ? "true" : "false";
    if (v.isString())
        return Quoted(v.string());
    // Null, arrays and objects are named by kind only, which keeps a message short however large
    // the value is.
    return std::string(json::KindText(v));
}

BodyError Refused(std::string message) {
    return BodyError{std::move(message)};
}

// The body as one JSON object, or what it is instead.
std::variant<Value, BodyError> ObjectOf(std::string_view body) {
    // Read with the default limits of json::Limits: 64 KiB of text and 32 levels of nesting.
    json::ReadResult r = json::Read(body);
    if (!r.ok()) {
        std::string m = "the body is not JSON: ";
        m.append(r.error).append(" at byte ").append(std::to_string(r.at));
        return Refused(m);
    }
    if (!r.value.isObject())
        return Refused("the body must be a JSON object");
    // The move is explicit because returning a member of a local would otherwise copy the whole
    // tree.
    return std::move(r.value);
}

// A member not among those a body takes.
std::optional<BodyError> UnknownMember(const Value& object,
                                       std::initializer_list<std::string_view> known) {
    // Reports the first stranger in the order of the text; a misspelt optional member is thus
    // refused instead of silently ignored.
    for (const auto& [name, value] : object.object()) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            std::string m = "unknown member ";
            m.append(Quoted(name));
            return Refused(m);
        }
    }
    return std::nullopt;
}

// " (mute is a field of high, mid, low)" for a field that another channel has, as tq710ctl
// says it.
std::string OtherChannels(std::string_view name) {
    const auto dot = name.find('.');
    // Without a dot there is no channel part to have got wrong, so no hint is given.
    if (dot == std::string_view::npos)
        return {};
    const std::string key = model::AsciiLower(name.substr(dot + 1));
    for (const model::ParamField& s : model::kParamFields) {
        // Band fields are left out of the hint; the other fields are matched by the lowered part
        // after the first dot.
        if (s.place == model::Place::Band || s.key != key)
            continue;
        std::string owners;
        for (int c = 0; c < model::kChannelCount; ++c) {
            if (!s.ownedBy(c))
                continue;
            if (!owners.empty())
                owners.append(", ");
            owners.append(model::ChannelName(c));
        }
        std::string out = " (";
        out.append(key).append(" is a field of ").append(owners).append(")");
        return out;
    }
    return {};
}

// Matches without regard to case by lowering only the given name, so it relies on model::FieldName
// giving lower case. "High.Gain" is looked up as high.gain.
std::optional<model::ChannelField> FindField(std::string_view name) {
    const std::string lower = model::AsciiLower(name);
    for (int c = 0; c < model::kChannelCount; ++c)
        for (const model::ChannelField& f : model::FieldsOf(c))
            if (model::FieldName(f) == lower)
                return f;
    return std::nullopt;
}

// Quotes the name as the client wrote it and, where OtherChannels finds the key elsewhere, says
// which channels have it.
BodyError UnknownField(std::string_view name) {
    std::string m = "unknown field ";
    m.append(Quoted(name)).append(OtherChannels(name));
    return Refused(m);
}

// Serves both a value of the wrong kind and one ParseTyped refuses, so it shows the value given
// along with what the field accepts.
BodyError NotAValue(const model::ChannelField& f, const Value& v) {
    std::string m = model::FieldName(f);
    m.append(": ").append(ValueText(v)).append(" is not a value of this field (");
    m.append(model::AcceptedValues(*f.field, f.channel)).append(")");
    return Refused(m);
}

// Whether a field is numeric depends on its coding and its channel together. TypedText and
// ParseStep both ask here, and StepFrom counts on the answer having been yes.
bool OfNumbers(const model::ChannelField& f) {
    return model::ScaleOf(f.field->coding, f.channel).has_value();
}

// The text a JSON value stands for as a typed value of the field, or nothing when the value
// is not of the kind the field takes.
std::optional<std::string> TypedText(const model::ChannelField& f, const Value& v) {
    // The JSON kind must fit the field: a numeric field takes 6 but not "6", though both would
    // give the same text.
    if (OfNumbers(f))
        return v.isNumber() ? std::optional(NumberText(v.number())) : std::nullopt;
    // A switch takes only true or false, passed on as the words "on" and "off"; the string "on" is
    // refused.
    if (f.field->coding == model::Coding::Switch) {
        if (!v.isBool())
            return std::nullopt;
        return std::string(v.boolean() ? "on" : "off");
    }
    return v.isString() ? std::optional(v.string()) : std::nullopt;
}

// The "held to" note tq710ctl set prints: "12 dB for high.gain held to 6 dB".
std::string HeldNote(const model::ChannelField& f, const model::TypedValue& typed) {
    // An empty note means that the value was taken as given.
    if (!typed.heldTo)
        return {};
    const std::string_view unit = model::UnitOf(f.field->coding);
    std::string note = typed.number;
    if (!unit.empty())
        note.append(" ").append(unit);
    note.append(" for ").append(model::FieldName(f)).append(" held to ");
    note.append(model::GeneralText(*typed.heldTo));
    if (!unit.empty())
        note.append(" ").append(unit);
    return note;
}

// A whole number within [low, high], or nothing.
std::optional<int> WholeIn(const Value& v, int low, int high) {
    // The range is tested before the cast, because converting a double outside int's range is
    // undefined. The test is on the value and not its spelling: 3, 3.0 and 3e0 all give 3, while
    // 2.5 fails the floor comparison.
    if (!v.isNumber() || std::floor(v.number()) != v.number() || v.number() < low ||
        v.number() > high)
        return std::nullopt;
    return static_cast<int>(v.number());
}

std::optional<int> UnitId(const Value& v) {
    return WholeIn(v, routes::kMinUnitId, routes::kMaxUnitId);
}

// The range is written out in the text, so it has to be kept in step with the routes constants
// that UnitId checks against.
BodyError NotAnId(std::string_view member, const Value& v) {
    std::string m(member);
    m.append(": expected a unit's id from 1 to 250, got ").append(ValueText(v));
    return Refused(m);
}

} // namespace

// Validates all members before any write is returned, so one bad field refuses the whole body. The
// writes keep the order of the text.
std::variant<std::vector<FieldWrite>, BodyError> ParseFields(std::string_view body) {
    auto object = ObjectOf(body);
    if (auto* e = std::get_if<BodyError>(&object))
        return *e;
    const Value& o = std::get<Value>(object);
    if (o.object().empty())
        return Refused("no fields given");
    std::vector<FieldWrite> writes;
    for (const auto& [name, value] : o.object()) {
        const std::optional<model::ChannelField> f = FindField(name);
        if (!f)
            return UnknownField(name);
        FieldWrite w{*f, model::FieldName(*f), 0, {}};
        for (const FieldWrite& before : writes) {
            // The JSON reader refuses only names spelt alike; "high.gain" and "High.Gain" get past
            // it but mean one field, so the resolved fields are compared.
            if (before.field == *f) {
                std::string m = w.name;
                m.append(" is given twice");
                return Refused(m);
            }
        }
        // Two stages can fail, the JSON kind and then the parsing of the text, and both end in the
        // same message.
        const std::optional<std::string> text = TypedText(*f, value);
        const std::optional<model::TypedValue> typed =
            text ? model::ParseTyped(*f, *text) : std::nullopt;
        if (!typed)
            return NotAValue(*f, value);
        w.code = typed->code;
        // A value that had to be held to a limit is still a valid write; the note lets the caller
        // tell the client about it.
        w.held = HeldNote(*f, *typed);
        writes.push_back(std::move(w));
    }
    return writes;
}

std::variant<StepRequest, BodyError> ParseStep(std::string_view body) {
    auto object = ObjectOf(body);
    if (auto* e = std::get_if<BodyError>(&object))
        return *e;
    const Value& o = std::get<Value>(object);
    if (auto e = UnknownMember(o, {"field", "by"}))
        return *e;
    const Value* field = o.find("field");
    if (!field || !field->isString())
        return Refused("field: give the field to step, such as \"main.gain\"");
    const std::optional<model::ChannelField> f = FindField(field->string());
    if (!f)
        return UnknownField(field->string());
    // A switch or a named choice has no scale, and StepFrom dereferences the scale without
    // checking.
    if (!OfNumbers(*f)) {
        std::string m = model::FieldName(*f);
        m.append(": not a field of numbers; only those are stepped");
        return Refused(m);
    }
    const Value* by = o.find("by");
    if (!by || !by->isNumber())
        return Refused("by: give the amount to step by, a number");
    // StepFrom moves at least one code in the direction of the sign, so 0 would come out there as
    // a step down.
    if (by->number() == 0)
        return Refused("by: a step of 0 changes nothing");
    return StepRequest{*f, model::FieldName(*f), by->number()};
}

// Needs a field that passed OfNumbers and an amount other than 0; ParseStep ensures both.
Stepped StepFrom(const model::ChannelField& field, int code, double by) {
    const model::Coding c = field.field->coding;
    const model::NumberScale scale = *model::ScaleOf(c, field.channel);
    // The current code is brought into the scale first, so a code beyond the top counts as the
    // top. One that has no number is taken as the low end.
    const int at = std::clamp(code, 0, scale.top);
    const double from = model::NumberOf(c, field.channel, at).value_or(scale.low);
    double to = from + by;
    Stepped out;
    const std::string_view unit = model::UnitOf(c);
    // Past an end the step stops there and says so. On a scale ending at 6, a step of 3 from 5
    // aims at 8 and is held to 6.
    if (to > scale.high || to < scale.low) {
        to = std::clamp(to, scale.low, scale.high);
        out.held = model::FieldName(field);
        out.held.append(" held to ").append(model::GeneralText(to));
        if (!unit.empty())
            out.held.append(" ").append(unit);
    }
    // Rounding to the nearest code can land on the starting one: where codes are 0.5 apart, 0.1 is
    // lost. The code is then moved by one, unless the value was held at an end, where staying put
    // is right. This relies on higher codes meaning higher numbers.
    out.code = model::NearestCode(c, field.channel, to);
    // At least one step: an amount smaller than the step still moves the value.
    if (out.code == at && out.held.empty())
        out.code = std::clamp(at + (by > 0 ? 1 : -1), 0, scale.top);
    return out;
}

std::variant<PresetRequest, BodyError> ParsePreset(std::string_view body) {
    auto object = ObjectOf(body);
    if (auto* e = std::get_if<BodyError>(&object))
        return *e;
    const Value& o = std::get<Value>(object);
    const Value* recall = o.find("recall");
    const Value* save = o.find("save");
    // True when both members are present or both are missing; exactly one must be given, so below
    // here save is non-null whenever recall is null.
    if ((recall != nullptr) == (save != nullptr))
        return Refused("give either \"recall\" or \"save\" with a preset slot");
    // A name belongs only to a save, so giving one with recall is refused as an unknown member.
    if (auto e = recall ? UnknownMember(o, {"recall"}) : UnknownMember(o, {"save", "name"}))
        return *e;
    const Value& slotValue = recall ? *recall : *save;
    // Slots are counted from 1 in the body and handed on that way, without conversion to an index.
    const std::optional<int> slot = WholeIn(slotValue, 1, model::kShownSlotCount);
    if (!slot) {
        std::string m = recall ? "recall" : "save";
        m.append(": expected a preset slot from 1 to ");
        m.append(std::to_string(model::kShownSlotCount)).append(", got ");
        m.append(ValueText(slotValue));
        return Refused(m);
    }
    if (recall)
        return PresetRequest{false, *slot, {}};
    const Value* name = o.find("name");
    if (!name || !name->isString())
        return Refused("name: give the name to store the slot under");
    // As the window's name box takes it: printable ASCII, at most 19 characters.
    const std::string trimmed = model::TrimName(name->string());
    // The bounds 32 and 126 let spaces inside the name through and keep control characters and DEL
    // out. The cast matters where char is signed, as bytes from 128 up would be negative.
    const bool printable = std::all_of(trimmed.begin(), trimmed.end(), [](char ch) {
        return static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) <= 126;
    });
    // Looks at the name as it was given, so a non-ASCII character is refused whatever trimming
    // does with it. No minimum length is set: a name that is empty after trimming passes these
    // tests.
    const bool ascii = std::all_of(name->string().begin(), name->string().end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 128; });
    if (!printable || !ascii || trimmed.size() > static_cast<std::size_t>(model::kNameSize - 1)) {
        std::string m = "name: the name must be at most ";
        m.append(std::to_string(model::kNameSize - 1)).append(" printable ASCII characters");
        return Refused(m);
    }
    return PresetRequest{true, *slot, trimmed};
}

std::variant<CopyRequest, BodyError> ParseCopy(std::string_view body) {
    auto object = ObjectOf(body);
    if (auto* e = std::get_if<BodyError>(&object))
        return *e;
    const Value& o = std::get<Value>(object);
    // Comes before the check for unknown members so that the client is pointed to the right route
    // instead of only being told the member is unknown.
    if (o.find("stored"))
        return Refused("stored: stored groups are copied by POST /v1/copy-stored");
    if (auto e = UnknownMember(o, {"from", "to", "sections", "dry_run", "one_at_a_time"}))
        return *e;
    CopyRequest r;
    const Value* from = o.find("from");
    if (!from)
        return Refused("from: give the source, a unit's id");
    const std::optional<int> source = UnitId(*from);
    if (!source)
        return NotAnId("from", *from);
    // Must be set before the targets are read, since each of them is compared with it.
    r.from = *source;
    const Value* to = o.find("to");
    if (!to || !to->isArray())
        return Refused("to: give the targets, a list of ids such as [2, 3]");
    if (to->array().empty())
        return Refused("to: no targets given");
    // Targets keep the order given. Each must be a valid id, not yet listed and not the source, so
    // [2, 3, 2] is refused at the second 2.
    for (const Value& t : to->array()) {
        const std::optional<int> id = UnitId(t);
        if (!id)
            return NotAnId("to", t);
        if (std::find(r.to.begin(), r.to.end(), *id) != r.to.end())
            return Refused(
                std::string("to: id ").append(std::to_string(*id)).append(" is listed twice"));
        if (*id == r.from)
            return Refused(std::string("to: id ")
                               .append(std::to_string(*id))
                               .append(" is the source; a unit is not copied onto itself"));
        r.to.push_back(*id);
    }
    // Optional: without it the request keeps its default scope.
    if (const Value* sections = o.find("sections")) {
        if (!sections->isArray())
            return Refused("sections: give a list of sections such as [\"high.eq\"]");
        std::string list;
        for (const Value& s : sections->array()) {
            // The names are joined with commas for ParseSections, so a string holding a comma
            // would pass as two sections and is refused here.
            if (!s.isString() || s.string().find(',') != std::string::npos) {
                std::string m = "sections: ";
                m.append(ValueText(s)).append(" is not a section (");
                m.append(model::SectionNamesText()).append(")");
                return Refused(m);
            }
            if (!list.empty())
                list.append(",");
            list.append(s.string());
        }
        // Whether the names exist is decided here; an empty list arrives as empty text and is
        // judged by the same call.
        const model::SectionList parsed = model::ParseSections(list);
        if (!parsed.error.empty())
            return Refused(std::string("sections: ").append(parsed.error));
        r.scope = model::CopyScope::Of(parsed.sections);
    }
    // Each pair ties a member's name to the flag in r that it sets, so both get the same check. A
    // member left out keeps the flag's default.
    for (const auto& [member, flag] :
         {std::pair<std::string_view, bool*>{"dry_run", &r.dryRun},
          std::pair<std::string_view, bool*>{"one_at_a_time", &r.oneAtATime}}) {
        if (const Value* v = o.find(member)) {
            if (!v->isBool()) {
                std::string m(member);
                m.append(": expected true or false, got ").append(ValueText(*v));
                return Refused(m);
            }
            *flag = v->boolean();
        }
    }
    return r;
}

std::variant<ThresholdRequest, BodyError> ParseThreshold(std::string_view body) {
    auto object = ObjectOf(body);
    if (auto* e = std::get_if<BodyError>(&object))
        return *e;
    const Value& o = std::get<Value>(object);
    if (auto e = UnknownMember(o, {"degrees"}))
        return *e;
    const Value* degrees = o.find("degrees");
    if (!degrees)
        return Refused("degrees: give the threshold in degrees");
    // The sensor table runs downwards: entry 0 is the highest temperature and the last entry the
    // lowest, hence the order of the bounds passed to WholeIn.
    const int top = model::SensorTemperature(0);
    const int bottom = model::SensorTemperature(model::kSensorEntries - 1);
    const std::optional<int> d = WholeIn(*degrees, bottom, top);
    // The distance is measured from the top, where the table starts. With a top of 100 and steps
    // of 5, 90 would be accepted and 92 refused.
    if (!d || (top - *d) % model::kSensorStepCelsius != 0) {
        // tq710ctl threshold's words
        std::string m = "threshold: ";
        m.append(ValueText(*degrees)).append(" is none of the thresholds (");
        m.append(std::to_string(top)).append(" down to ").append(std::to_string(bottom));
        m.append(" degrees in steps of ").append(std::to_string(model::kSensorStepCelsius));
        m.append(")");
        return Refused(m);
    }
    // Returns the degrees and their table index together: with that same top and step, 90 gives
    // (100 - 90) / 5 = 2.
    return ThresholdRequest{*d, (top - *d) / model::kSensorStepCelsius};
}

// Holds a new id to the same range as the ids in a copy request. Only the form is checked here,
// not whether another unit already uses the id.
std::variant<int, BodyError> ParseDeviceId(std::string_view body) {
    auto object = ObjectOf(body);
    if (auto* e = std::get_if<BodyError>(&object))
        return *e;
    const Value& o = std::get<Value>(object);
    if (auto e = UnknownMember(o, {"id"}))
        return *e;
    const Value* id = o.find("id");
    if (!id)
        return Refused("id: give the unit's new id");
    const std::optional<int> n = UnitId(*id);
    if (!n)
        return NotAnId("id", *id);
    return *n;
}

} // namespace service::bodies
