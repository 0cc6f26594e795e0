// The reader of site files over arbitrary bytes: a file gives a site or its problems, never
// both and never neither; every problem has a reason; a site read is one CheckSite finds
// nothing in, and its written text reads back as the same site.
#include "fuzz_support.h"

#include "site/site_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const site::SiteReading reading = site::ReadSiteText(bytes);
    FUZZ_CHECK(reading.site.has_value() == reading.problems.empty());
    for (const site::SiteProblem& problem : reading.problems)
        FUZZ_CHECK(!problem.reason.empty());
    if (!reading.site)
        return 0;
    const site::Site& site = *reading.site;
    FUZZ_CHECK(site::CheckSite(site).empty());
    for (const site::Unit& unit : site.units)
        FUZZ_CHECK(unit.id >= 1 && unit.id <= 250);
    const site::SiteReading again = site::ReadSiteText(site::WriteSiteText(site));
    FUZZ_CHECK(again.site.has_value() && *again.site == site);
    return 0;
}
