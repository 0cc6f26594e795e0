/*
 * Turns typed settings such as FIELD=VALUE into the codes a group image holds, and such codes back
 * into text. ParseAssignment splits the text, finds the field by its full name, converts the value
 * to a code and adds a note when the number was held to a limit; StoreCode then puts a code into
 * an image, and StoredCode with Show go the other way. Each conversion branches on the field's
 * coding, so a new coding needs its case in the unit, show, parse, range and accepted-values
 * functions alike. Only constant tables are shared, so the functions keep nothing between calls.
 */
#include "fields.h"

#include "editors/typed_value.h"
#include "model/block_map.h"
#include "model/filter_types.h"
#include "model/scales.h"
#include "model/strip_codes.h"
#include "model/strip_scale.h"
#include "model/value_text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ctl {

namespace {

// Indexed by channel number, which is also the bit number in a ChannelSet, so reordering the names
// would attach them to other channels' settings.
constexpr std::array<std::string_view, model::kChannelCount> kChannelNames = {"main", "high", "mid",
                                                                              "low"};

using model::Coding;
using model::ParamField;
using model::Place;

// The limiter threshold as a scale of its own, so that a typed threshold lands on the
// nearest code like every other typed number.
constexpr std::array<double, model::kLimiterThresholdCodes> kThresholdDb = [] {
    // Each entry sits at the index of its own code, so the index NearestHeld finds in this table
    // is the code to store.
    std::array<double, model::kLimiterThresholdCodes> t{};
    for (int c = 0; c < model::kLimiterThresholdCodes; ++c)
        t[static_cast<std::size_t>(c)] = model::LimiterThresholdDb(c);
    return t;
}();

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which a plain char may hold for non-ASCII bytes.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    return Lower(a) == Lower(b);
}

// Strips blanks and tabs only, and returns a view into the caller's text, which must outlive the
// result.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The unit a number of this coding may carry after it.
std::string_view UnitOf(Coding c) {
    // An empty result means the coding has no unit; callers test for that before they add a blank
    // and the unit or look for one to strip.
    switch (c) {
    case Coding::Freq:
        return "Hz";
    case Coding::Gain:
    case Coding::StripGain:
    case Coding::LimiterThreshold:
        return "dB";
    case Coding::StripDelay:
    case Coding::LimiterAttack:
    case Coding::LimiterRelease:
        return "ms";
    default:
        return {};
    }
}

// The codings whose codes are indices into one of the editors' scales. Callers ask this first, and
// their own switches have no case for these three, so nothing here means "go on to the switch".
std::optional<editors::FieldKind> ScaleKind(Coding c) {
    switch (c) {
    case Coding::Freq:
        return editors::FieldKind::Freq;
    case Coding::Gain:
        return editors::FieldKind::Gain;
    case Coding::Q:
        return editors::FieldKind::Q;
    default:
        return std::nullopt;
    }
}

// The position of a text in its list is the stored code, which is why Show indexes the list and
// ParseValue returns the index of the match.
std::span<const std::string_view> ItemsOf(Coding c) {
    switch (c) {
    case Coding::BandType:
        return model::BandTypeTexts;
    case Coding::CrossoverType:
        return model::CrossoverTypeTexts;
    case Coding::Bridge:
        return model::BridgeModeTexts;
    default:
        return {};
    }
}

// Any coding other than the attack gets the release table, so call this only for the two limiter
// times.
std::span<const double> TimesOf(Coding c) {
    return c == Coding::LimiterAttack ? std::span<const double>(model::LimiterAttackMs)
                                      : std::span<const double>(model::LimiterReleaseMs);
}

// The Low output's gain is kept at 0 dB or below, as the window's bar keeps it.
int GainMaxOf(int channel) {
    return channel == model::Low ? model::kMainGainMax : model::StripGainMax(channel);
}

std::string WithUnit(double v, Coding c) {
    const std::string_view unit = UnitOf(c);
    std::string text = model::GeneralText(v);
    if (!unit.empty())
        text.append(" ").append(unit);
    return text;
}

std::string JoinItems(std::span<const std::string_view> items) {
    std::string out;
    for (std::string_view i : items) {
        if (!out.empty())
            out += ", ";
        out += i;
    }
    return out;
}

std::string JoinTimes(std::span<const double> times) {
    std::string out;
    for (double t : times) {
        if (!out.empty())
            out += ", ";
        out += model::GeneralText(t);
    }
    return out;
}

// A number as the window's fields take it, with or without the field's unit after it.
std::optional<double> Number(std::string_view text, Coding c, std::string& digits) {
    text = Trim(text);
    const std::string_view unit = UnitOf(c);
    // The text must be longer than the unit, so a lone "dB" is not cut down to nothing but goes to
    // the number parser as it is. "-6 dB" loses its last two characters and then the blank,
    // leaving "-6".
    if (!unit.empty() && text.size() > unit.size() &&
        SameText(text.substr(text.size() - unit.size()), unit))
        text = Trim(text.substr(0, text.size() - unit.size()));
    // Set before the parse, so the caller has the text without its unit even when the number is
    // refused.
    digits = std::string(text);
    return editors::ParseTypedNumber(text);
}

// The table must be in ascending order and not empty: its first and last entries serve as the
// bounds of the clamp. A value beyond either end gets the code of that end.
int NearestHeld(std::span<const double> table, double v) {
    return model::NearestIndex(table, std::clamp(v, table.front(), table.back()));
}

// The two common sets get the placeholder words that the head of FieldListText explains. Any other
// set is spelled out: bits 1 and 2 give "high|mid".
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
        out += kChannelNames[static_cast<std::size_t>(c)];
    }
    return out;
}

std::string DefAccepts(const ParamField& def, int channel);

// " (mute is a field of high, mid and low)" for a field that another channel has.
std::string OtherChannels(std::string_view name) {
    // Only what follows the first dot is looked up, so the channel typed before it need not exist.
    // A name without a dot gets no hint.
    const auto dot = name.find('.');
    if (dot == std::string_view::npos)
        return {};
    const std::string key = Lower(name.substr(dot + 1));
    for (const ParamField& s : model::kParamFields) {
        // Band fields are passed over because their names carry an eqN part between channel and
        // key, so the rest of the name is not the bare key.
        if (s.place == Place::Band || s.key != key)
            continue;
        std::string owners;
        for (int c = 0; c < model::kChannelCount; ++c) {
            if (!s.ownedBy(c))
                continue;
            if (!owners.empty())
                owners += ", ";
            owners += kChannelNames[static_cast<std::size_t>(c)];
        }
        return " (" + key + " is a field of " + owners + ")";
    }
    return {};
}

// The model's reading, writing and block lookup take its own field type; this is the one place
// where a Field is turned into it.
model::ChannelField InMap(const Field& f) {
    return {f.def, f.channel, f.band};
}

} // namespace

// The channel is not checked, so it must be from 0 to kChannelCount - 1; ChannelOf returns only
// such numbers.
std::string_view ChannelName(int channel) {
    return kChannelNames[static_cast<std::size_t>(channel)];
}

// Case is ignored but blanks are not: "MID" gives 2, while " mid" gives nothing.
std::optional<int> ChannelOf(std::string_view name) {
    for (int c = 0; c < model::kChannelCount; ++c)
        if (SameText(name, kChannelNames[static_cast<std::size_t>(c)]))
            return c;
    return std::nullopt;
}

// Bands count from 0 in the code and from 1 in names, so band 0 of mid is named "mid.eq1." and the
// key. FindField compares against this text, so a change here changes what users may type.
std::string Field::name() const {
    std::string n(ChannelName(channel));
    n += '.';
    if (def->place == Place::Band)
        n += "eq" + std::to_string(band + 1) + ".";
    n += def->key;
    return n;
}

int Field::block() const {
    return InMap(*this).block();
}

bool Field::twoBytes() const {
    return def->width == 2;
}

std::vector<Field> FieldsOf(int channel) {
    std::vector<Field> fields;
    for (const model::ChannelField& f : model::FieldsOf(channel))
        fields.push_back({f.field, f.channel, f.band});
    return fields;
}

// Builds the name of every field of every channel until one matches. Only the typed name is
// lowered, so a key with a capital letter in the model's table could never be found.
std::optional<Field> FindField(std::string_view name) {
    const std::string lower = Lower(name);
    for (int c = 0; c < model::kChannelCount; ++c)
        for (const Field& f : FieldsOf(c))
            if (f.name() == lower)
                return f;
    return std::nullopt;
}

int StoredCode(const model::GroupImage& image, const Field& field) {
    return model::ReadCode(image, InMap(field));
}

// Changes the given image only and does no range check of its own; pass a code from ParseValue or
// one read from an image.
void StoreCode(model::GroupImage& image, const Field& field, int code) {
    model::WriteCode(image, InMap(field), code);
}

// A code outside its table breaks out of the switch to the "?" at the end, so an image with odd
// contents can still be shown. The scales differ: there the index is clamped instead.
Shown Show(const Field& field, int code) {
    const Coding c = field.def->coding;
    if (const auto kind = ScaleKind(c)) {
        // A stored index beyond the scale shows as its last entry, as in the window.
        const double v = editors::ScaleOf(*kind)
                             .table[static_cast<std::size_t>(editors::ClampIndex(*kind, code))];
        return {WithUnit(v, c), v};
    }
    switch (c) {
    case Coding::StripGain: {
        const double db = model::StripGainDb(code);
        return {WithUnit(db, c), db};
    }
    case Coding::StripDelay: {
        const double ms = model::StripDelayMs(code);
        return {WithUnit(ms, c), ms};
    }
    case Coding::LimiterThreshold:
        if (code >= 0 && code < model::kLimiterThresholdCodes) {
            const double db = model::LimiterThresholdDb(code);
            return {WithUnit(db, c), db};
        }
        break;
    case Coding::LimiterAttack:
    case Coding::LimiterRelease: {
        const auto times = TimesOf(c);
        if (code >= 0 && static_cast<std::size_t>(code) < times.size()) {
            const double ms = times[static_cast<std::size_t>(code)];
            return {WithUnit(ms, c), ms};
        }
        break;
    }
    case Coding::BandType:
    case Coding::CrossoverType:
    case Coding::Bridge: {
        const auto items = ItemsOf(c);
        if (code >= 0 && static_cast<std::size_t>(code) < items.size()) {
            std::string text(items[static_cast<std::size_t>(code)]);
            return {text, text};
        }
        break;
    }
    case Coding::Switch:
        // Only 1 counts as on, whereas any code but 0 is "-" for the polarity below: a stored 2
        // shows as "off" here and as "-" there.
        return {code == 1 ? "on" : "off", code == 1};
    case Coding::Polarity:
        return {code != 0 ? "-" : "+", std::string(code != 0 ? "-" : "+")};
    default:
        break;
    }
    // The false marks a code that has no meaning for its field; the results above leave that
    // member at its default.
    return {"?", std::string("?"), false};
}

// The reverse of Show. Nothing is returned only for text that is no number or no known name; a
// number outside the range is still accepted, and HeldNote tells the user about it.
std::optional<int> ParseValue(const Field& field, std::string_view text) {
    const Coding c = field.def->coding;
    text = Trim(text);
    std::string digits;
    if (const auto kind = ScaleKind(c)) {
        // Called to strip the unit and refuse text that is no number; the parsed value itself is
        // dropped, since ValidateTyped works from the digits.
        if (!Number(text, c, digits))
            return std::nullopt;
        return editors::ValidateTyped(*kind, digits, 0).index;
    }
    switch (c) {
    case Coding::StripGain:
        if (const auto db = Number(text, c, digits)) {
            const int top = GainMaxOf(field.channel);
            // The clamp comes before the search for a position: -75 is taken as -60, and a gain
            // above the channel's top as that top.
            return model::StripGainPosition(std::clamp(*db, -60.0, model::StripGainDb(top)), top);
        }
        return std::nullopt;
    case Coding::StripDelay:
        if (const auto ms = Number(text, c, digits))
            return model::StripDelayPosition(*ms);
        return std::nullopt;
    case Coding::LimiterThreshold:
        if (const auto db = Number(text, c, digits))
            return NearestHeld(kThresholdDb, *db);
        return std::nullopt;
    case Coding::LimiterAttack:
    case Coding::LimiterRelease:
        if (const auto ms = Number(text, c, digits))
            return NearestHeld(TimesOf(c), *ms);
        return std::nullopt;
    case Coding::BandType:
    case Coding::CrossoverType:
    case Coding::Bridge: {
        const auto items = ItemsOf(c);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (SameText(text, items[i]))
                return static_cast<int>(i);
        return std::nullopt;
    }
    case Coding::Switch:
        if (SameText(text, "on"))
            return 1;
        if (SameText(text, "off"))
            return 0;
        return std::nullopt;
    case Coding::Polarity:
        if (text == "+")
            return 0;
        if (text == "-")
            return 1;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

namespace {

// The range a number of the field is held to, in the unit it is typed in; nothing for a
// field of names.
std::optional<std::pair<double, double>> RangeOf(const Field& field) {
    const Coding c = field.def->coding;
    if (const auto kind = ScaleKind(c)) {
        const editors::FieldScale& s = editors::ScaleOf(*kind);
        return std::pair{s.low, s.high};
    }
    switch (c) {
    case Coding::StripGain:
        // These ends have to agree with the limits ParseValue applies, or HeldNote would report a
        // bound other than the one stored.
        return std::pair{model::StripGainDb(0), model::StripGainDb(GainMaxOf(field.channel))};
    case Coding::StripDelay:
        return std::pair{0.0, model::StripDelayMs(model::kDelayMax)};
    case Coding::LimiterThreshold:
        return std::pair{kThresholdDb.front(), kThresholdDb.back()};
    case Coding::LimiterAttack:
    case Coding::LimiterRelease:
        return std::pair{TimesOf(c).front(), TimesOf(c).back()};
    default:
        return std::nullopt;
    }
}

} // namespace

// Returns nothing for a field of names, for text that is no number and for a number within the
// range, both ends included. A delay typed as "-5ms" is below 0 and gives "-5 ms for", the field's
// name and "held to 0 ms".
std::optional<std::string> HeldNote(const Field& field, std::string_view text) {
    const auto range = RangeOf(field);
    std::string digits;
    const auto v = range ? Number(text, field.def->coding, digits) : std::nullopt;
    if (!v || (*v >= range->first && *v <= range->second))
        return std::nullopt;
    const double bound = *v < range->first ? range->first : range->second;
    const std::string_view unit = UnitOf(field.def->coding);
    std::string note = digits;
    if (!unit.empty())
        note.append(" ").append(unit);
    note.append(" for ").append(field.name()).append(" held to ");
    note.append(WithUnit(bound, field.def->coding));
    return note;
}

namespace {

// A negative channel asks for a text that covers all channels, as the field list needs; only the
// strip gain differs by channel.
std::string DefAccepts(const ParamField& def, int channel) {
    const Coding c = def.coding;
    if (const auto kind = ScaleKind(c)) {
        const editors::FieldScale& s = editors::ScaleOf(*kind);
        std::string range = model::GeneralText(s.low) + " to " + model::GeneralText(s.high);
        return UnitOf(c).empty() ? range : std::string(UnitOf(c)) + ", " + range;
    }
    switch (c) {
    case Coding::StripGain:
        if (channel < 0) {
            // Either limit, with the channels that have it.
            std::string low, high;
            for (int ch = 0; ch < model::kChannelCount; ++ch) {
                // Here low and high mean the lower and the higher top gain, not the channels of
                // those names. The Low channel lands in the first list, and the text allows for
                // just these two limits.
                std::string& to = GainMaxOf(ch) == model::kMainGainMax ? low : high;
                to += (to.empty() ? "" : ", ") + std::string(ChannelName(ch));
            }
            return "dB, -60 to " + model::GeneralText(model::StripGainDb(model::kMainGainMax)) +
                   " (" + low + ") or to +" +
                   model::GeneralText(model::StripGainDb(model::kOutputGainMax)) + " (" + high +
                   ")";
        }
        return "dB, -60 to " + model::GeneralText(model::StripGainDb(GainMaxOf(channel)));
    case Coding::StripDelay:
        return "ms, 0 to " + model::GeneralText(model::StripDelayMs(model::kDelayMax));
    case Coding::LimiterThreshold:
        return "dB, " + model::GeneralText(kThresholdDb.front()) + " to " +
               model::GeneralText(kThresholdDb.back());
    case Coding::LimiterAttack:
    case Coding::LimiterRelease:
        return "ms, one of " + JoinTimes(TimesOf(c));
    case Coding::BandType:
    case Coding::CrossoverType:
    case Coding::Bridge:
        return JoinItems(ItemsOf(c));
    case Coding::Switch:
        return "on or off";
    case Coding::Polarity:
        return "+ or -";
    default:
        return {};
    }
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

// Only parses: the code is returned and no image is touched. The split is at the first "=", so a
// second one becomes part of the value and shows up in the error.
std::variant<Assignment, AssignmentError> ParseAssignment(std::string_view text) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos)
        return AssignmentError{std::string("expected FIELD=VALUE, got ").append(Quoted(text))};
    const std::string_view name = Trim(text.substr(0, eq));
    // Left untrimmed, because ParseValue and HeldNote trim it themselves and the error can quote
    // it as typed.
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
    // An empty note means the value was within range or is not a number. Rounding to the nearest
    // step is not noted.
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
        // Pads to the value column but keeps at least one blank after the name: a line of 20
        // characters grows to 28, one of 30 to 31.
        line.resize(std::max(line.size() + 1, kValueColumn), ' ');
        // The values, broken after a comma where the line would grow too long.
        std::size_t column = line.size();
        const std::string values = DefAccepts(s, -1);
        std::size_t from = 0;
        while (from < values.size()) {
            std::size_t to = values.find(", ", from);
            // A piece keeps its comma and blank, so the pieces joined give back the whole text;
            // the last one runs to the end.
            to = to == std::string::npos ? values.size() : to + 2;
            const std::string_view piece(values.data() + from, to - from);
            // The first test prevents a break before anything stands in the value column. The
            // extra 1 allows for the blank after a comma: at column 70 a piece of 11 still fits,
            // since its blank is character 81 and is trimmed at the next break.
            if (column > kValueColumn && column + piece.size() > kWidth + 1) {
                // This cannot eat the indent of a continued line, because a break needs a piece
                // added after it first.
                while (line.back() == ' ')
                    line.pop_back();
                line.append("\n").append(kValueColumn, ' ');
                column = kValueColumn;
            }
            line += piece;
            column += piece.size();
            from = to;
        }
        // Also removes the padding when a field has no values to list.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    out += "Numbers are held to the field's range and stored as its nearest step; a number\n"
           "may carry its unit (1000Hz, -6dB, 1.2ms).\n";
    return out;
}

} // namespace ctl
