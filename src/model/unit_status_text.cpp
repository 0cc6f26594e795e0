#include "model/unit_status_text.h"

#include <string_view>

namespace model {

namespace {

void AppendDigits(std::string& out, long long value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out.append(digits);
}

void AppendCsvField(std::string& out, const std::string& field) {
    std::string text;
    if (!field.empty() && std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos)
        text.push_back('\'');
    text.append(field);
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

constexpr std::string_view kUnknown = "-";
constexpr std::string_view kCelsius = " \u00B0C";

std::string Degrees(std::string value) {
    value.append(kCelsius);
    return value;
}

} // namespace

std::string TemperatureText(const UnitStatus& s) {
    return s.temperature ? Degrees(s.temperature->text()) : std::string(kUnknown);
}

std::string ThresholdText(const UnitStatus& s) {
    return s.thresholdCelsius ? Degrees(std::to_string(*s.thresholdCelsius))
                              : std::string(kUnknown);
}

std::string AttenuationText(const UnitStatus& s) {
    if (!s.temperature)
        return std::string(kUnknown);
    std::string text = std::to_string(s.attenuationDb);
    text.append(" dB");
    return text;
}

std::string PresetText(const UnitStatus& s) {
    if (!s.preset)
        return {};
    std::string text = std::to_string(s.preset->number);
    if (!s.preset->name || s.preset->name->empty())
        return text;
    text.push_back(' ');
    for (const char c : *s.preset->name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
            continue;
        }
        text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
    return text;
}

std::string StateWord(UnitState state) {
    switch (state) {
    case UnitState::Offline:
        return "offline";
    case UnitState::Hot:
        return "hot";
    case UnitState::Limiting:
        return "limiting";
    case UnitState::Online:
        break;
    }
    return "online";
}

std::string EventWord(HealthEvent event) {
    switch (event) {
    case HealthEvent::Online:
        return "online";
    case HealthEvent::Offline:
        return "offline";
    case HealthEvent::Hot:
        return "hot";
    case HealthEvent::Cool:
        return "cool";
    case HealthEvent::Limiting:
        return "limiting";
    case HealthEvent::Unlimited:
        return "unlimited";
    case HealthEvent::Preset:
        break;
    }
    return "preset";
}

std::string IsoTime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // Cut to the millisecond toward the epoch, as tq710ctl always wrote it.
    const auto ms = time_point_cast<milliseconds>(t);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss time{ms - day};
    std::string out;
    AppendDigits(out, static_cast<int>(date.year()), 4);
    out.push_back('-');
    AppendDigits(out, static_cast<unsigned>(date.month()), 2);
    out.push_back('-');
    AppendDigits(out, static_cast<unsigned>(date.day()), 2);
    out.push_back('T');
    AppendDigits(out, time.hours().count(), 2);
    out.push_back(':');
    AppendDigits(out, time.minutes().count(), 2);
    out.push_back(':');
    AppendDigits(out, time.seconds().count(), 2);
    out.push_back('.');
    AppendDigits(out, time.subseconds().count(), 3);
    out.push_back('Z');
    return out;
}

std::string HealthLogCsv(const std::vector<HealthLogEntry>& entries) {
    std::string csv = "time,bus,id,name,event\r\n";
    for (const HealthLogEntry& e : entries) {
        AppendCsvField(csv, IsoTime(e.time));
        csv.push_back(',');
        AppendCsvField(csv, e.bus);
        csv.push_back(',');
        AppendCsvField(csv, std::to_string(e.id));
        csv.push_back(',');
        AppendCsvField(csv, e.name);
        csv.push_back(',');
        AppendCsvField(csv, EventWord(e.event));
        csv.append("\r\n");
    }
    return csv;
}

} // namespace model
