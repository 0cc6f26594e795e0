/*
 * Turns a site, its buses and the units on them, into JSON text and back, and names what is wrong
 * in terms of the place in the file. Reading goes from file to size limit, JSON syntax, root
 * object and version, each ending the reading at its first problem, and then through buses and
 * units, where problems are gathered so that one pass reports many. Reader and saver share one
 * content check, so the rules for names, locations and ids are the same both ways. A site is
 * handed out only when no problem was found, and saving replaces the target only after the check
 * passed and the whole text was written.
 */
#include "site/site_file.h"

#include "link/network_location.h"
#include "model/system_data.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace site {
namespace {

using model::SystemData;

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    out.append(text);
    out.append("\"");
    return out;
}

// Indexes count from 0, as the array in the file does: the third unit is units[2], and Field makes
// units[2].id of it.
std::string Indexed(const char* list, std::size_t index) {
    std::string out = list;
    out.append("[");
    out.append(std::to_string(index));
    out.append("]");
    return out;
}

std::string Field(const std::string& entry, const char* key) {
    std::string out = entry;
    out.append(".");
    out.append(key);
    return out;
}

std::string IdRangeText() {
    std::string out = std::to_string(SystemData::kMinDeviceId);
    out.append("-");
    out.append(std::to_string(SystemData::kMaxDeviceId));
    return out;
}

// Line and column (both from 1, the column in characters) of a byte offset into UTF-8 text.
std::pair<int, int> LineAndColumn(std::string_view text, std::size_t offset) {
    // An offset past the end is taken as the end, so the loop stays inside the text.
    offset = std::min(offset, text.size());
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column; // a continuation byte belongs to the character before it
        }
    }
    return {line, column};
}

// A number as a person would write it: 3.0 gives 3, 2.5 stays 2.5, 1e20 gives 1e+20. The bound of
// 1e15 keeps the cast to long long in range, and it is tested before the cast is made.
std::string NumberText(double value) {
    if (std::isfinite(value) && std::abs(value) < 1e15 && value == std::floor(value))
        return std::to_string(static_cast<long long>(value));
    // 17 significant digits tell any two different doubles apart, so a value just off a whole
    // number is not shown as that number.
    return QString::number(value, 'g', 17).toStdString();
}

// Counts code points, not bytes or UTF-16 units: an accented letter of two bytes is one character,
// and so is an emoji of four bytes, which QString holds as two units.
int Characters(const std::string& text) {
    return static_cast<int>(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4().size());
}

// Gathers problems in the order they are found, so that a check can note one and go on to the next
// entry. The reader also compares its count at one point to learn whether the buses were read
// without fault.
class Problems {
public:
    void add(std::string place, std::string reason) {
        list_.push_back(SiteProblem{std::move(place), std::move(reason)});
    }
    // Moves the list out, so it is called once, after the last check.
    std::vector<SiteProblem> take() { return std::move(list_); }
    std::size_t count() const { return list_.size(); }

private:
    std::vector<SiteProblem> list_;
};

// A string member; nothing (with its problem noted) when it is missing and required, or of
// another type.
std::optional<std::string> StringField(const QJsonObject& object, const std::string& entry,
                                       const char* key, bool required, Problems& problems) {
    // A key that is absent gives an undefined value, while a JSON null is a value of another type:
    // null is refused even for an optional member.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        if (required)
            problems.add(Field(entry, key), "missing");
        // An absent optional member is an empty string rather than nothing, so the caller's test
        // that every member was read still passes for a unit without name or notes.
        return required ? std::nullopt : std::optional<std::string>(std::string());
    }
    if (!value.isString()) {
        problems.add(Field(entry, key), "must be a string");
        return std::nullopt;
    }
    return value.toString().toStdString();
}

// The checks of the content itself, shared by the reader and CheckSite. Each entry comes with
// its index in the file; entries whose types were wrong are left out (their problems are
// noted already).
void CheckContent(const std::vector<std::pair<std::size_t, Bus>>& buses,
                  const std::vector<std::pair<std::size_t, Unit>>& units,
                  const std::vector<std::string>& busNamesSeen, Problems& problems) {
    // Both maps hold the index of the first entry with a given key. emplace leaves an existing key
    // alone, so with the same name at 0, 2 and 5, entries 2 and 5 are both reported against
    // buses[0].
    std::map<std::string, std::size_t> names;
    std::map<std::string, std::size_t> locations;
    for (const auto& [index, bus] : buses) {
        const std::string entry = Indexed("buses", index);
        // An empty name is not entered in the map, so two nameless buses are not reported as
        // duplicates as well. The location is still checked after a problem with the name.
        if (bus.name.empty()) {
            problems.add(Field(entry, "name"), "must not be empty");
        } else if (const auto [it, added] = names.emplace(bus.name, index); !added) {
            std::string reason = "the bus name ";
            reason.append(Quoted(bus.name));
            reason.append(" is already that of ");
            reason.append(Indexed("buses", it->second));
            problems.add(Field(entry, "name"), std::move(reason));
        }
        if (bus.location.empty()) {
            problems.add(Field(entry, "location"), "must not be empty");
            continue;
        }
        if (const auto problem = transport::NetworkLocationProblem(bus.location)) {
            problems.add(Field(entry, "location"), *problem);
            continue;
        }
        // Locations are compared in canonical form, so two spellings of one place count as the
        // same; one with no canonical form is compared as written. The message quotes the spelling
        // in the file.
        const std::string same = transport::CanonicalLocation(bus.location).value_or(bus.location);
        if (const auto [it, added] = locations.emplace(same, index); !added) {
            std::string reason = "the location ";
            reason.append(Quoted(bus.location));
            reason.append(" is already that of ");
            reason.append(Indexed("buses", it->second));
            problems.add(Field(entry, "location"), std::move(reason));
        }
    }

    // The key is bus and id together: id 3 may occur once on each bus, but not twice on one.
    std::map<std::pair<std::string, int>, std::size_t> ids;
    for (const auto& [index, unit] : units) {
        const std::string entry = Indexed("units", index);
        // The names looked through include those of buses left out for a bad location, so their
        // units are not reported as having no bus.
        bool listed = false;
        for (const std::string& name : busNamesSeen)
            listed = listed || name == unit.bus;
        if (!listed) {
            std::string reason = "no bus named ";
            reason.append(Quoted(unit.bus));
            reason.append(" in buses");
            problems.add(Field(entry, "bus"), std::move(reason));
        }
        // The reader has refused such ids before it comes here; for CheckSite, whose units come
        // from memory, this is the only range check. An id out of range is not entered in the map,
        // so it gets one problem and not a duplicate's too.
        if (unit.id < SystemData::kMinDeviceId || unit.id > SystemData::kMaxDeviceId) {
            std::string reason = "id ";
            reason.append(std::to_string(unit.id));
            reason.append(" is outside ");
            reason.append(IdRangeText());
            problems.add(Field(entry, "id"), std::move(reason));
        } else if (const auto [it, added] = ids.emplace(std::pair(unit.bus, unit.id), index);
                   !added) {
            std::string reason = "id ";
            reason.append(std::to_string(unit.id));
            reason.append(" on bus ");
            reason.append(Quoted(unit.bus));
            reason.append(" is already that of ");
            reason.append(Indexed("units", it->second));
            problems.add(Field(entry, "id"), std::move(reason));
        }
        // An empty name passes, and names may repeat: only the length is limited.
        if (const int length = Characters(unit.name); length > kMaxUnitNameLength) {
            std::string reason = "the name has ";
            reason.append(std::to_string(length));
            reason.append(" characters; at most ");
            reason.append(std::to_string(kMaxUnitNameLength));
            problems.add(Field(entry, "name"), std::move(reason));
        }
    }
}

// Nothing, with the problem noted, when the list is missing or of another type. An empty array is
// a valid list, so a site without buses or units can be read.
std::optional<QJsonArray> ArrayField(const QJsonObject& root, const char* key, Problems& problems) {
    const QJsonValue value = root.value(QLatin1String(key));
    if (value.isUndefined()) {
        problems.add(key, "missing");
        return std::nullopt;
    }
    if (!value.isArray()) {
        problems.add(key, "must be an array");
        return std::nullopt;
    }
    return value.toArray();
}

} // namespace

// A problem of the file as a whole has an empty place and is its reason alone; others read like
// units[2].id: missing.
std::string ProblemText(const SiteProblem& problem) {
    if (problem.place.empty())
        return problem.reason;
    std::string out = problem.place;
    out.append(": ");
    out.append(problem.reason);
    return out;
}

// Problems up to the version go straight into the result and end the reading. From the lists on
// they go to the collector, which the shared check fills further.
SiteReading ReadSiteText(std::string_view bytes) {
    SiteReading reading;
    Problems problems;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        // Qt's offset is just past the character where the reader stopped; the place names
        // that character itself.
        const auto stop = static_cast<std::size_t>(std::max<qsizetype>(error.offset - 1, 0));
        const auto [line, column] = LineAndColumn(bytes, stop);
        std::string place = "line ";
        place.append(std::to_string(line));
        place.append(", column ");
        place.append(std::to_string(column));
        reading.problems.push_back({std::move(place), error.errorString().toStdString()});
        return reading;
    }
    if (!document.isObject()) {
        reading.problems.push_back({"", "the file must hold one JSON object"});
        return reading;
    }
    const QJsonObject root = document.object();

    // The version first: the rest of a file of another version may mean something else.
    const QJsonValue version = root.value(QLatin1String("version"));
    if (version.isUndefined()) {
        reading.problems.push_back({"version", "missing"});
        return reading;
    }
    if (!version.isDouble()) {
        reading.problems.push_back({"version", "must be a number"});
        return reading;
    }
    // Compared as a double, so a fractional version is refused rather than cut down to a known
    // one.
    if (version.toDouble() != kSiteFileVersion) {
        std::string reason = "unknown version ";
        reason.append(NumberText(version.toDouble()));
        reason.append("; this program reads version ");
        reason.append(std::to_string(kSiteFileVersion));
        reading.problems.push_back({"version", std::move(reason)});
        return reading;
    }

    Site site;
    std::vector<std::pair<std::size_t, Bus>> buses;
    std::vector<std::pair<std::size_t, Unit>> units;
    std::vector<std::string> busNames; // every bus name given, well formed or not
    if (const auto array = ArrayField(root, "buses", problems)) {
        for (qsizetype i = 0; i < array->size(); ++i) {
            const auto index = static_cast<std::size_t>(i);
            const std::string entry = Indexed("buses", index);
            if (!array->at(i).isObject()) {
                problems.add(entry, "must be an object");
                continue;
            }
            const QJsonObject object = array->at(i).toObject();
            const auto name = StringField(object, entry, "name", true, problems);
            const auto location = StringField(object, entry, "location", true, problems);
            // The name is kept even when the location could not be read: units that name this bus
            // have a bus entry to point to.
            if (name)
                busNames.push_back(*name);
            if (name && location)
                buses.emplace_back(index, Bus{*name, *location});
        }
    }
    // Taken before the units are read, as their problems go into the same collector and would be
    // counted too.
    const bool busesWhole = problems.count() == 0;
    if (const auto array = ArrayField(root, "units", problems)) {
        for (qsizetype i = 0; i < array->size(); ++i) {
            const auto index = static_cast<std::size_t>(i);
            const std::string entry = Indexed("units", index);
            if (!array->at(i).isObject()) {
                problems.add(entry, "must be an object");
                continue;
            }
            const QJsonObject object = array->at(i).toObject();
            const auto bus = StringField(object, entry, "bus", true, problems);
            const auto name = StringField(object, entry, "name", false, problems);
            const auto notes = StringField(object, entry, "notes", false, problems);
            std::optional<int> id;
            const QJsonValue idValue = object.value(QLatin1String("id"));
            if (idValue.isUndefined()) {
                problems.add(Field(entry, "id"), "missing");
            } else if (!idValue.isDouble()) {
                problems.add(Field(entry, "id"), "must be a number");
            } else if (const double value = idValue.toDouble(); value != std::floor(value)) {
                problems.add(Field(entry, "id"), "must be a whole number");
            } else if (value < SystemData::kMinDeviceId || value > SystemData::kMaxDeviceId) {
                std::string reason = "id ";
                reason.append(NumberText(value));
                reason.append(" is outside ");
                reason.append(IdRangeText());
                problems.add(Field(entry, "id"), std::move(reason));
            } else {
                // The range was tested on the double first: converting one that does not fit an
                // int, such as 1e20, is undefined in C++.
                id = static_cast<int>(value);
            }
            // An entry with a member missing or of the wrong type is left out whole, its problem
            // being noted. The index goes along, so later messages still name the place in the
            // file when entries before it were dropped. The last member of Unit stays empty, as
            // the text does not carry it.
            if (bus && name && notes && id)
                units.emplace_back(index, Unit{*bus, *id, *name, *notes, {}});
        }
    }
    // A unit's bus is looked up only among buses that were read, or every unit would also
    // be blamed for a bus entry's own fault.
    if (!busesWhole) {
        // If buses[1] has no name, a unit on that bus matches no name read and is dropped here
        // without a message. Its id and name length are then not checked in this reading; units on
        // named buses still are.
        std::vector<std::pair<std::size_t, Unit>> kept;
        for (auto& unit : units) {
            bool named = false;
            for (const std::string& name : busNames)
                named = named || name == unit.second.bus;
            if (named)
                kept.push_back(std::move(unit));
        }
        units = std::move(kept);
    }
    CheckContent(buses, units, busNames, problems);

    reading.problems = problems.take();
    if (!reading.problems.empty())
        return reading;
    // The indexes have served the messages and are dropped; the order of the file is kept.
    for (auto& [index, bus] : buses)
        site.buses.push_back(std::move(bus));
    for (auto& [index, unit] : units)
        site.units.push_back(std::move(unit));
    reading.site = std::move(site);
    return reading;
}

// The same content check for a site built in memory. Its index is the position in the vector,
// which is also the one WriteSiteText gives the entry, so a place named here fits the written
// file.
std::vector<SiteProblem> CheckSite(const Site& site) {
    std::vector<std::pair<std::size_t, Bus>> buses;
    std::vector<std::pair<std::size_t, Unit>> units;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < site.buses.size(); ++i) {
        buses.emplace_back(i, site.buses[i]);
        names.push_back(site.buses[i].name);
    }
    for (std::size_t i = 0; i < site.units.size(); ++i)
        units.emplace_back(i, site.units[i]);
    Problems problems;
    CheckContent(buses, units, names, problems);
    return problems.take();
}

// Writes what it is given without checking it; SaveSiteFile checks first. The keys are those
// ReadSiteText looks for, so a change to one needs the same change to the other. QJsonObject keeps
// its keys sorted, so the order given here is not the order in the file.
std::string WriteSiteText(const Site& site) {
    QJsonArray buses;
    for (const Bus& bus : site.buses) {
        buses.append(QJsonObject{{"name", QString::fromStdString(bus.name)},
                                 {"location", QString::fromStdString(bus.location)}});
    }
    QJsonArray units;
    for (const Unit& unit : site.units) {
        units.append(QJsonObject{{"bus", QString::fromStdString(unit.bus)},
                                 {"id", unit.id},
                                 {"name", QString::fromStdString(unit.name)},
                                 {"notes", QString::fromStdString(unit.notes)}});
    }
    const QJsonObject root{{"version", kSiteFileVersion}, {"buses", buses}, {"units", units}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

SiteReading ReadSiteFile(const std::string& path) {
    SiteReading reading;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::string reason = "cannot open ";
        reason.append(path);
        reason.append(": ");
        reason.append(file.errorString().toStdString());
        reading.problems.push_back({"", std::move(reason)});
        return reading;
    }
    // One byte more than the limit is asked for: getting it proves the file too large without
    // loading the rest, and a file of exactly the limit is still accepted.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxSiteFileBytes) + 1);
    if (static_cast<std::size_t>(bytes.size()) > kMaxSiteFileBytes) {
        std::string reason = "the file is larger than ";
        reason.append(std::to_string(kMaxSiteFileBytes / 1024));
        reason.append(" KiB");
        reading.problems.push_back({"", std::move(reason)});
        return reading;
    }
    return ReadSiteText(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Gives nothing on success and the reason as text on failure. Of several problems in the site only
// the first is told.
std::optional<std::string> SaveSiteFile(const std::string& path, const Site& site) {
    if (const auto problems = CheckSite(site); !problems.empty()) {
        std::string reason = "the site cannot be saved: ";
        reason.append(ProblemText(problems.front()));
        return reason;
    }
    const std::string text = WriteSiteText(site);
    // Takes the file as an argument because the reason comes from its latest error, so it is
    // called right after the step that failed.
    auto failure = [&path](const QSaveFile& file) {
        std::string reason = "cannot write ";
        reason.append(path);
        reason.append(": ");
        reason.append(file.errorString().toStdString());
        return reason;
    };
    // QSaveFile writes a temporary file beside the target and renames it on commit; without
    // the direct-write fallback, a folder where no temporary file can be made fails instead.
    QSaveFile file(QString::fromStdString(path));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file);
    // A short count is a failure too, as a partly written text must not replace the old file. The
    // reason is taken before the writing is cancelled.
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size())) {
        std::string reason = failure(file);
        file.cancelWriting();
        return reason;
    }
    // Until this succeeds the target keeps its old content; on the earlier returns the temporary
    // file is discarded with the QSaveFile.
    if (!file.commit())
        return failure(file);
    return std::nullopt;
}

} // namespace site
