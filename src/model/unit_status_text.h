#pragma once

#include "model/unit_status.h"

#include <chrono>
#include <string>
#include <vector>

// The words and times of a unit's status as every program shows them: tq710ctl's lines and
// JSON, the Units window and its CSV file. Written once, so that they all say the same.
namespace model {

// "offline", "hot", "limiting", "online".
std::string StateWord(UnitState state);
// "online", "offline", "hot", "cool", "limiting", "unlimited", "preset".
std::string EventWord(HealthEvent event);
// ISO 8601 in UTC with milliseconds: "2027-01-02T23:41:07.123Z".
std::string IsoTime(std::chrono::system_clock::time_point t);

// A unit's values as text, in UTF-8; "-" for what the unit has not told.
// "42 °C", ">=70 °C", as the monitoring box shows the sensor.
std::string TemperatureText(const UnitStatus& status);
// "60 °C".
std::string ThresholdText(const UnitStatus& status);
// "5 dB"; unknown until the first meter reply, which tells it with the temperature.
std::string AttenuationText(const UnitStatus& status);
// "3 Bar 2": the number and the name the unit holds (its bytes are Latin-1); "3" without a
// name; empty with no preset.
std::string PresetText(const UnitStatus& status);

// One health event of one unit, as the event log keeps it.
struct HealthLogEntry {
    std::chrono::system_clock::time_point time;
    std::string bus;
    int id = 0;
    std::string name;
    HealthEvent event = HealthEvent::Online;
    friend bool operator==(const HealthLogEntry&, const HealthLogEntry&) = default;
};

// The entries as a CSV file (RFC 4180): the header line "time,bus,id,name,event", a line an
// entry in the order given, CRLF after each line. A field holding a comma, a quote, CR or LF is
// quoted, its quotes doubled. A field a spreadsheet would take for a formula (one starting with
// =, +, -, @, a tab or CR) gets a leading ' so that opening the file runs nothing a unit's name
// or a bus says.
std::string HealthLogCsv(const std::vector<HealthLogEntry>& entries);

} // namespace model
