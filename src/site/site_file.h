#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A site file (".tq710site"): the buses of a venue and the units on each of them, in JSON with
// a version field. A file is read whole or not at all: any problem gives no site, only the
// problems, each with its place (a line and column for a syntax error, a path such as
// "units[3].id" for a content error) and its reason. Keys the format does not know are
// ignored, so that a later version's extra fields do not make an older program refuse a file.
namespace site {

inline constexpr int kSiteFileVersion = 1;
// A unit's name in the file, in characters.
inline constexpr int kMaxUnitNameLength = 40;
// The largest file read; a site of 250 units on a few buses is a few tens of kilobytes.
inline constexpr std::size_t kMaxSiteFileBytes = 1024 * 1024;

struct Bus {
    std::string name;     // how the units name it: "stage", "balcony"
    std::string location; // a serial port's name or path, or tcp://HOST:PORT, rfc2217://HOST:PORT

    bool operator==(const Bus&) const = default;
};

struct Unit {
    std::string bus; // the name of one of the site's buses
    int id = 1;
    std::string name;
    std::string notes;
    // The working group the unit is expected to hold, for a drift check: one record in the
    // one-group file's form, or empty.
    std::string reference;

    bool operator==(const Unit&) const = default;
};

struct Site {
    std::vector<Bus> buses;
    std::vector<Unit> units;

    bool operator==(const Site&) const = default;
};

struct SiteProblem {
    std::string place; // "line 3, column 7", "units[3].id", "" for the file as a whole
    std::string reason;

    bool operator==(const SiteProblem&) const = default;
};

// "units[3].id: duplicate id 5 on bus \"stage\"".
std::string ProblemText(const SiteProblem& problem);

// A site, or what is wrong with the file (never both, never neither).
struct SiteReading {
    std::optional<Site> site;
    std::vector<SiteProblem> problems;
};

// The file's text (UTF-8) read.
SiteReading ReadSiteText(std::string_view bytes);

// The site's problems as a reader would find them in its written text; none for a site that
// can be saved.
std::vector<SiteProblem> CheckSite(const Site& site);

// The site as the file's text, indented JSON. Every field is written, the notes too when empty.
std::string WriteSiteText(const Site& site);

// The file at path (UTF-8) read; a file that cannot be opened or is larger than
// kMaxSiteFileBytes is a problem with an empty place.
SiteReading ReadSiteFile(const std::string& path);

// Writes the site to a temporary file in path's folder and renames it over path once it is
// whole: a failure at any step leaves an earlier file of that name as it was. A site with
// problems is not written. Nothing on success, else why not.
std::optional<std::string> SaveSiteFile(const std::string& path, const Site& site);

} // namespace site
