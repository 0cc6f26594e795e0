#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The control service's routes as data: each route's method, path, whether it writes or is
// for administrators, the statuses it answers and what it does. The router and the OpenAPI
// document are both made from this one table, so that they cannot disagree.
//
// Paths hold two kinds of parameters: {id}, a unit's id from 1 to 250 written in plain
// decimal ("7", never "07", "+7" or "7.0"), and {n}, a job's or bus's number from 1 up, in
// the same form.
//
// A request to a path that no route has is answered 404 ("no such route"). A request to a
// path a route has, with a method none of its routes takes, is answered 405 with an Allow
// header listing the methods that path takes: it tells a client's author at once that the
// method is wrong, not the path. The administrators' routes exist only when the service
// allows them: otherwise their paths are no route (404), not forbidden (403).
namespace service::routes {

enum class RouteName {
    ListUnits,  // GET /v1/units
    GetUnit,    // GET /v1/units/{id}
    SetFields,  // PATCH /v1/units/{id}
    GetPresets, // GET /v1/units/{id}/presets
    Step,       // POST /v1/units/{id}/step
    Preset,     // POST /v1/units/{id}/preset
    Copy,       // POST /v1/copy
    GetJob,     // GET /v1/jobs/{n}
    Health,     // GET /v1/health
    OpenApi,    // GET /v1/openapi.json
    Threshold,  // PUT /v1/units/{id}/threshold (admin)
    SetId,      // PUT /v1/units/{id}/device-id (admin)
    Broadcast,  // PATCH /v1/buses/{n}/broadcast (admin)
    Restore,    // PUT /v1/units/{id}/stored-groups (admin)
    CopyStored, // POST /v1/copy-stored (admin)
};

// What a request body holds, for the OpenAPI document; None for a route that takes none.
enum class BodyKind {
    None,
    Fields,
    Step,
    Preset,
    Copy,
    Threshold,
    DeviceId,
    StoredGroups,
    CopyStored
};

struct Route {
    RouteName name;
    std::string_view method; // "GET"
    std::string_view path;   // "/v1/units/{id}"
    bool writes;             // needs a read-write token, JSON body, counts against the rate
    bool admin;              // exists only when the service allows administration
    BodyKind body;
    std::vector<int> statuses; // every status the route answers, ascending
    std::string_view summary;
    std::string_view operationId;
};

// Every route, in the order the OpenAPI document lists them.
const std::vector<Route>& Routes();

// The routes a service has: all of them with administration allowed, else all but the
// administrators'.
std::vector<const Route*> RoutesServed(bool allowAdmin);

// The highest and lowest unit id a path takes.
inline constexpr int kMinUnitId = 1;
inline constexpr int kMaxUnitId = 250;

// A path parameter read strictly: decimal digits only, no leading zero, no sign, and within
// [low, high]. Nothing otherwise.
std::optional<int> ParseNumber(std::string_view text, int low, int high);

struct Match {
    int status = 404; // 200 when a route matched, else 404 or 405
    const Route* route = nullptr;
    int id = 0;        // the {id} of the path, when the route has one
    int n = 0;         // the {n} of the path, when the route has one
    std::string allow; // for 405: the methods the path takes, "GET, PATCH"
    std::string error; // for 404 and 405: the message of the answer

    bool ok() const { return status == 200; }
};

// The route of a request: its method (case-sensitive, as HTTP has it) and its path (decoded,
// without the query). A path whose {id} is not a unit's id is "no such unit" (404), with
// the id as given.
Match MatchRoute(std::string_view method, std::string_view path, bool allowAdmin);

// The OpenAPI 3.0 document of the routes served, as JSON text.
std::string OpenApiDocument(bool allowAdmin);

} // namespace service::routes
