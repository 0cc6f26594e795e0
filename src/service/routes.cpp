/*
 * One table of routes decides both how a request is matched and what the OpenAPI document says, so
 * the two cannot drift apart. RoutesServed filters the table by the admin switch, and MatchRoute
 * and OpenApiDocument both start from that filtered list. MatchRoute splits the path into
 * segments, compares them with each pattern and ends in a route with its parsed numbers, or in a
 * 404 or 405 with its message. OpenApiDocument groups the same routes by path and writes them
 * through a small JSON appender. The table is built once, on first use, and shared by pointer
 * afterwards.
 */
#include "routes.h"

#include "http_response.h"
#include "model/copy_plan.h"
#include "model/preset_names.h"

#include <algorithm>

namespace service::routes {

namespace {

using http::JsonString;

// The answers a route may give, as the document lists them: Operation writes one response entry
// per status, in this order.
const std::vector<int> kRead = {200, 401, 403, 429};
const std::vector<int> kReadUnit = {200, 401, 403, 404, 429, 503, 504};
const std::vector<int> kWriteUnit = {200, 400, 401, 403, 404, 409, 413, 415, 429, 503, 504};
// 202 stands where the other writes have 200: the copy runs on as a job, and GET /v1/jobs/{n}
// tells how it goes.
const std::vector<int> kJob = {202, 400, 401, 403, 404, 409, 413, 415, 429, 503};
// A broadcast is never answered: no unit can be late with its reply.
const std::vector<int> kBroadcast = {200, 400, 401, 403, 404, 409, 413, 415, 429, 503};

// Order matters here: it is the order of the paths in the document and of the methods in an Allow
// header, so /v1/units/{id} gives "GET, PATCH". Methods must be upper-case letters, since
// Operation lowers them by arithmetic, and a parameter must be spelled exactly {id} or {n} as a
// whole segment, or Fit takes it for literal text.
std::vector<Route> MakeRoutes() {
    using enum RouteName;
    return {
        {ListUnits, "GET", "/v1/units", false, false, BodyKind::None, kRead,
         "every unit's status, as tq710ctl status --json gives it", "listUnits"},
        {GetUnit, "GET", "/v1/units/{id}", false, false, BodyKind::None, kReadUnit,
         "a unit's status and all its fields, with their units", "getUnit"},
        {SetFields, "PATCH", "/v1/units/{id}", true, false, BodyKind::Fields, kWriteUnit,
         "set fields of a unit's working group; answers the values read back", "setFields"},
        {GetPresets, "GET", "/v1/units/{id}/presets", false, false, BodyKind::None, kReadUnit,
         "the names of a unit's preset slots", "getPresets"},
        {Step, "POST", "/v1/units/{id}/step", true, false, BodyKind::Step, kWriteUnit,
         "step a field of numbers by an amount, at least one step of its scale", "stepField"},
        {Preset, "POST", "/v1/units/{id}/preset", true, false, BodyKind::Preset, kWriteUnit,
         "recall a preset slot, or store the working group into one", "preset"},
        {Copy, "POST", "/v1/copy", true, false, BodyKind::Copy, kJob,
         "copy a unit's working group (or sections of it) to other units, as a job", "copy"},
        {GetJob,
         "GET",
         "/v1/jobs/{n}",
         false,
         false,
         BodyKind::None,
         {200, 401, 403, 404, 429},
         "a job's progress and report",
         "getJob"},
        {Health, "GET", "/v1/health", false, false, BodyKind::None, kRead,
         "each bus: connected, connecting or lost", "health"},
        {OpenApi, "GET", "/v1/openapi.json", false, false, BodyKind::None, kRead, "this document",
         "openApi"},
        {Threshold, "PUT", "/v1/units/{id}/threshold", true, true, BodyKind::Threshold, kWriteUnit,
         "set a unit's temperature threshold", "setThreshold"},
        {SetId, "PUT", "/v1/units/{id}/device-id", true, true, BodyKind::DeviceId, kWriteUnit,
         "give a unit another id", "setDeviceId"},
        {Broadcast, "PATCH", "/v1/buses/{n}/broadcast", true, true, BodyKind::Fields, kBroadcast,
         "set fields of every unit on a bus at once, unanswered", "broadcast"},
        {Restore, "PUT", "/v1/units/{id}/stored-groups", true, true, BodyKind::StoredGroups,
         kWriteUnit, "write an all-groups file into a unit's twenty stored groups", "restore"},
        {CopyStored, "POST", "/v1/copy-stored", true, true, BodyKind::CopyStored, kJob,
         "copy stored groups of a unit to other units, as a job", "copyStored"},
    };
}

// The path split at '/', the leading one dropped.
std::vector<std::string_view> Segments(std::string_view path) {
    // The pieces are views into `path`, so its characters must outlive them.
    std::vector<std::string_view> out;
    // No leading slash gives an empty list, which Fit takes as no match.
    if (path.empty() || path.front() != '/')
        return out;
    // "/v1/units/" gives "v1", "units" and "": a trailing slash leaves an empty last segment,
    // which makes the count differ from that of "/v1/units".
    std::size_t from = 1;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        // With no further slash the count passed is npos, which makes substr take all the rest.
        out.push_back(path.substr(from, slash == std::string_view::npos ? slash : slash - from));
        if (slash == std::string_view::npos)
            return out;
        from = slash + 1;
    }
}

// The texts are to be read only when `fits` is true: a path that fails at a later segment may
// already have filled one. They are views into the path given to Fit.
struct PathFit {
    bool fits = false;
    std::optional<std::string_view> idText; // the {id} segment as given
    std::optional<std::string_view> nText;  // the {n} segment as given
};

// Compares segment by segment, case included; {id} and {n} take whatever non-empty text stands
// there. Whether it is a number is left to MatchRoute, so "/v1/units/abc" still fits and is
// refused as an unknown unit, not as an unknown route.
PathFit Fit(std::string_view pattern, std::string_view path) {
    const std::vector<std::string_view> want = Segments(pattern);
    const std::vector<std::string_view> got = Segments(path);
    PathFit fit;
    // The test for empty comes first because two empty lists have equal sizes and would otherwise
    // count as a fit.
    if (got.empty() || want.size() != got.size())
        return fit;
    for (std::size_t i = 0; i < want.size(); ++i) {
        // An empty segment is no parameter: "/v1/units/" is no route, not unit "".
        if (got[i].empty())
            return fit;
        if (want[i] == "{id}")
            fit.idText = got[i];
        else if (want[i] == "{n}")
            fit.nText = got[i];
        else if (want[i] != got[i])
            return fit;
    }
    fit.fits = true;
    return fit;
}

// A number a path may hold for {n}: 1 up to a billion, as jobs and buses are counted.
constexpr int kMaxNumber = 1'000'000'000;

// Adds the quotes and escapes nothing: the result is text for a message, not a JSON string.
std::string Quoted(std::string_view s) {
    std::string q = "\"";
    q.append(s).append("\"");
    return q;
}

} // namespace

const std::vector<Route>& Routes() {
    // Built at the first call and never changed after, so pointers to its entries stay good while
    // the program runs. Building reads the status lists above, so the first call must not come
    // from a static initialiser in another source file, which might run before they are filled.
    static const std::vector<Route> routes = MakeRoutes();
    return routes;
}

// Without `allowAdmin` the admin routes vanish altogether: PUT /v1/units/5/threshold is then
// answered 404 like any unknown path, and the document does not mention it.
std::vector<const Route*> RoutesServed(bool allowAdmin) {
    std::vector<const Route*> out;
    for (const Route& r : Routes())
        if (allowAdmin || !r.admin)
            out.push_back(&r);
    return out;
}

// Takes plain decimal digits, without sign or spaces, from `low` to `high` inclusive. Leading
// zeros are refused, so a unit has one spelling in a path: "7" but not "07".
std::optional<int> ParseNumber(std::string_view text, int low, int high) {
    // Ten digits are enough for the largest 32-bit int, and at most 9,999,999,999 fits a long
    // long, so the sum below cannot overflow. A lone "0" passes here and is left to the range
    // check.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // "250" grows as 2, 25, 250.
        v = v * 10 + (c - '0');
    }
    // Compared while still a long long, so the cast below cannot cut off digits.
    if (v < low || v > high)
        return std::nullopt;
    return static_cast<int>(v);
}

// Checks in a fixed order: the path, then the method, then the numbers in the path. So DELETE
// /v1/units/999 is a 405 for its method, before anyone asks whether 999 can be a unit.
Match MatchRoute(std::string_view method, std::string_view path, bool allowAdmin) {
    Match m;
    std::vector<std::string_view> allowed;
    const Route* hit = nullptr;
    PathFit hitFit;
    // Runs through every served route even after a hit, since a 405 has to name all the methods
    // the path takes.
    for (const Route* r : RoutesServed(allowAdmin)) {
        const PathFit fit = Fit(r->path, path);
        if (!fit.fits)
            continue;
        // An exact comparison: "get" is not "GET". The fit is kept with the route because its
        // texts are parsed after the loop.
        if (r->method == method) {
            hit = r;
            hitFit = fit;
        }
        // Collected whether or not the method matches; an empty list after the loop therefore
        // means that no pattern fitted the path.
        if (std::find(allowed.begin(), allowed.end(), r->method) == allowed.end())
            allowed.push_back(r->method);
    }
    if (allowed.empty()) {
        m.status = 404;
        m.error = "no such route: ";
        m.error.append(method).append(" ").append(path);
        return m;
    }
    // DELETE /v1/units/5 gets the Allow value "GET, PATCH" and the message "DELETE is not a method
    // of /v1/units/5 (it takes GET, PATCH)".
    if (!hit) {
        m.status = 405;
        for (std::string_view a : allowed) {
            if (!m.allow.empty())
                m.allow.append(", ");
            m.allow.append(a);
        }
        m.error.append(method).append(" is not a method of ").append(path);
        m.error.append(" (it takes ").append(m.allow).append(")");
        return m;
    }
    if (hitFit.idText) {
        // A malformed number and one out of range end alike, in a 404 that quotes the text as
        // given.
        const auto id = ParseNumber(*hitFit.idText, kMinUnitId, kMaxUnitId);
        if (!id) {
            m.status = 404;
            m.error = "no such unit: ";
            // The range is written out in the message and must be changed by hand along with
            // kMinUnitId and kMaxUnitId.
            m.error.append(Quoted(*hitFit.idText)).append(" (ids are 1 to 250)");
            return m;
        }
        m.id = *id;
    }
    if (hitFit.nText) {
        // Checks the form and the range alone; whether that job or bus exists is for the caller to
        // find out.
        const auto n = ParseNumber(*hitFit.nText, 1, kMaxNumber);
        if (!n) {
            m.status = 404;
            // {n} counts jobs in one route and buses in another, and the route's name tells them
            // apart. A new route with {n} would be reported as a bus unless it is added here.
            m.error = hit->name == RouteName::GetJob ? "no such job: " : "no such bus: ";
            m.error.append(Quoted(*hitFit.nText));
            return m;
        }
        m.n = *n;
    }
    // 200 means that a route was found, not that the request succeeded. `route` is set on this way
    // out alone.
    m.status = 200;
    m.route = hit;
    return m;
}

// ---- the OpenAPI document ------------------------------------------------------------------

namespace {

// A small writer of JSON objects and arrays, by appending; the caller puts the commas.
class Out {
public:
    Out& raw(std::string_view s) {
        text.append(s);
        return *this;
    }
    // Leaves the text ending in ':', by which comma() knows that the next item is this key's
    // value.
    Out& key(std::string_view k) {
        comma();
        text.append(JsonString(k)).append(":");
        fresh = false;
        return *this;
    }
    // The comma belongs before the bracket, as the container is itself an item of its parent;
    // `fresh` then spares its first child one.
    Out& open(char c) {
        comma();
        text.push_back(c);
        fresh = true;
        return *this;
    }
    Out& close(char c) {
        text.push_back(c);
        // A closed container, even an empty one, is an item its parent now holds, so the next
        // sibling needs a comma. This is why one flag does for any depth of nesting.
        fresh = false;
        return *this;
    }
    Out& string(std::string_view s) {
        comma();
        text.append(JsonString(s));
        fresh = false;
        return *this;
    }
    Out& number(long long n) {
        comma();
        text.append(std::to_string(n));
        fresh = false;
        return *this;
    }
    Out& boolean(bool b) {
        comma();
        text.append(b ? "true" : "false");
        fresh = false;
        return *this;
    }
    // key then a string value
    Out& pair(std::string_view k, std::string_view v) { return key(k).value(v); }

    std::string text;

private:
    Out& value(std::string_view v) {
        text.append(JsonString(v));
        fresh = false;
        return *this;
    }
    // A comma before an item unless it opens its container or follows a key.
    void comma() {
        // For {"a":1,"b":2}: none before "a" (fresh), none before 1 (after ':'), one before "b". A
        // string value ends in its quote, so a final ':' can only come from a key.
        if (!fresh && !text.empty() && text.back() != ':')
            text.push_back(',');
    }
    bool fresh = true;
};

// Writes one whole value, both bounds inclusive; the caller writes the key before it.
void IntegerSchema(Out& o, int low, int high) {
    o.open('{').pair("type", "integer").key("minimum").number(low);
    o.key("maximum").number(high).close('}');
}

void IdSchema(Out& o) {
    IntegerSchema(o, kMinUnitId, kMaxUnitId);
}

void IdListSchema(Out& o) {
    o.open('{').pair("type", "array").key("minItems").number(1);
    o.key("uniqueItems").boolean(true).key("items");
    IdSchema(o);
    o.close('}');
}

// Writes the schema as the value of a key the caller has just written. None writes nothing and
// would leave that key without a value, so Operation does not call it for a route without a body.
void BodySchema(Out& o, BodyKind kind) {
    switch (kind) {
    case BodyKind::None:
        break;
    case BodyKind::Fields:
        o.open('{').pair("type", "object").key("minProperties").number(1);
        o.pair("description", "fields as tq710ctl names them (\"high.gain\", \"low.mute\") with "
                              "their values: a number in the field's unit, true or false for "
                              "a switch, a text for a type, the bridge mode or the polarity");
        // The field names are not listed: any name is admitted as long as its value is a number, a
        // boolean or a string.
        o.key("additionalProperties").open('{').key("oneOf").open('[');
        o.open('{').pair("type", "number").close('}');
        o.open('{').pair("type", "boolean").close('}');
        o.open('{').pair("type", "string").close('}');
        o.close(']').close('}').close('}');
        break;
    case BodyKind::Step:
        o.open('{').pair("type", "object").key("required").open('[').string("field");
        o.string("by").close(']').key("additionalProperties").boolean(false);
        o.key("properties").open('{');
        o.key("field").open('{').pair("type", "string").close('}');
        o.key("by").open('{').pair("type", "number").close('}');
        o.close('}').close('}');
        break;
    case BodyKind::Preset:
        // Both forms forbid further properties, so a body with "recall" and "save" together fits
        // neither.
        o.open('{').key("oneOf").open('[');
        o.open('{').pair("type", "object").key("required").open('[').string("recall").close(']');
        o.key("additionalProperties").boolean(false).key("properties").open('{');
        o.key("recall");
        IntegerSchema(o, 1, model::kShownSlotCount);
        o.close('}').close('}');
        o.open('{').pair("type", "object").key("required").open('[').string("save");
        o.string("name").close(']').key("additionalProperties").boolean(false);
        o.key("properties").open('{').key("save");
        IntegerSchema(o, 1, model::kShownSlotCount);
        o.key("name").open('{').pair("type", "string").key("maxLength");
        o.number(model::kNameSize - 1).close('}');
        o.close('}').close('}');
        o.close(']').close('}');
        break;
    case BodyKind::Copy:
        o.open('{').pair("type", "object").key("required").open('[').string("from");
        o.string("to").close(']').key("additionalProperties").boolean(false);
        o.key("properties").open('{');
        o.key("from");
        IdSchema(o);
        o.key("to");
        IdListSchema(o);
        // Not among the required properties: a body without it asks for the whole working group.
        o.key("sections").open('{').pair("type", "array").key("minItems").number(1);
        o.key("uniqueItems").boolean(true).key("items").open('{').pair("type", "string");
        o.key("enum").open('[');
        // Taken from the model, so a section added there appears in the document by itself.
        for (const model::Section& s : model::AllSections())
            o.string(model::SectionName(s));
        o.close(']').close('}').close('}');
        o.key("dry_run").open('{').pair("type", "boolean").close('}');
        o.key("one_at_a_time").open('{').pair("type", "boolean").close('}');
        o.close('}').close('}');
        break;
    case BodyKind::Threshold:
        o.open('{').pair("type", "object").key("required").open('[').string("degrees");
        o.close(']').key("additionalProperties").boolean(false).key("properties").open('{');
        // Admits the even numbers from 10 to 70, 31 of them. They are literals, so a change to the
        // sensor's thresholds has to be made here too.
        o.key("degrees").open('{').pair("type", "integer").key("minimum").number(10);
        o.key("maximum").number(70).key("multipleOf").number(2).close('}');
        o.close('}').close('}');
        break;
    case BodyKind::DeviceId:
        o.open('{').pair("type", "object").key("required").open('[').string("id").close(']');
        o.key("additionalProperties").boolean(false).key("properties").open('{').key("id");
        IdSchema(o);
        o.close('}').close('}');
        break;
    case BodyKind::StoredGroups:
        o.open('{').pair("type", "object").key("required").open('[').string("file").close(']');
        o.key("additionalProperties").boolean(false).key("properties").open('{');
        // "byte" is OpenAPI's format name for base64 text.
        o.key("file").open('{').pair("type", "string").pair("format", "byte");
        o.pair("description", "an all-groups file (.datgrp), in base64").close('}');
        o.close('}').close('}');
        break;
    case BodyKind::CopyStored:
        o.open('{').pair("type", "object").key("required").open('[').string("from");
        o.string("to").string("stored").close(']').key("additionalProperties").boolean(false);
        o.key("properties").open('{').key("from");
        IdSchema(o);
        o.key("to");
        IdListSchema(o);
        o.key("stored").open('{').pair("type", "array").key("minItems").number(1);
        o.key("uniqueItems").boolean(true).key("items");
        // Bounded by all the stored groups, not by the slots a preset request may name.
        IntegerSchema(o, 1, model::kGroupCount);
        o.close('}').close('}').close('}');
        break;
    }
}

void Parameter(Out& o, std::string_view name, std::string_view what, int low, int high) {
    // OpenAPI demands `required` to be true for a parameter in the path.
    o.open('{').pair("name", name).pair("in", "path").key("required").boolean(true);
    o.pair("description", what).key("schema");
    IntegerSchema(o, low, high);
    o.close('}');
}

void Operation(Out& o, const Route& r) {
    std::string method(r.method);
    // OpenAPI names its operations in lower case: "GET" becomes "get". The shift is right for A to
    // Z alone.
    std::transform(method.begin(), method.end(), method.begin(),
                   [](char c) { return static_cast<char>(c - 'A' + 'a'); });
    o.key(method).open('{');
    o.pair("operationId", r.operationId).pair("summary", r.summary);
    if (r.admin)
        o.pair("description", "only when the service runs with --allow-admin");
    o.key("parameters").open('[');
    // The parameters are found by looking for the placeholders in the pattern, so a route's path
    // is the one place that declares them.
    if (r.path.find("{id}") != std::string_view::npos)
        Parameter(o, "id", "the unit's id", kMinUnitId, kMaxUnitId);
    if (r.path.find("{n}") != std::string_view::npos)
        Parameter(o, "n", r.name == RouteName::GetJob ? "the job's number" : "the bus's number", 1,
                  kMaxNumber);
    o.close(']');
    if (r.body != BodyKind::None) {
        o.key("requestBody").open('{').key("required").boolean(true).key("content").open('{');
        o.key("application/json").open('{').key("schema");
        BodySchema(o, r.body);
        o.close('}').close('}').close('}');
    }
    o.key("responses").open('{');
    for (int status : r.statuses) {
        o.key(std::to_string(status)).open('{').pair("description", http::ReasonPhrase(status));
        o.key("content").open('{').key("application/json").open('{').key("schema").open('{');
        // A success is described merely as an object, without its properties; everything from 300
        // up points to the shared Error schema.
        if (status < 300)
            o.pair("type", "object");
        else
            o.pair("$ref", "#/components/schemas/Error");
        // Closes, from the inside out, the schema, the media type, the content and the status.
        o.close('}').close('}').close('}').close('}');
    }
    o.close('}');
    o.close('}');
}

} // namespace

// Writes the document afresh at each call. Nothing checks that the brackets pair up, so every open
// needs its close in the right order.
std::string OpenApiDocument(bool allowAdmin) {
    Out o;
    o.open('{').pair("openapi", "3.0.3");
    o.key("info").open('{').pair("title", "tq710ctl serve").pair("version", "1");
    o.pair("description",
           "Control of the units on the service's buses. Every error is {\"error\": \"...\"}. "
           "A path no route has is answered 404; a known path with a method it does not take "
           "is answered 405 with an Allow header.");
    o.close('}');
    // Set at the top, this holds for every operation. "bearer" must match the key under
    // securitySchemes below; the empty array is its list of scopes, of which this scheme has none.
    o.key("security").open('[').open('{').key("bearer").open('[').close(']').close('}').close(']');
    o.key("paths").open('{');
    const std::vector<const Route*> served = RoutesServed(allowAdmin);
    // Paths already written: a path may be a key just once, so its first route writes all its
    // methods and the later ones are skipped. /v1/units/{id} thus holds both "get" and "patch".
    std::vector<std::string_view> done;
    for (const Route* r : served) {
        if (std::find(done.begin(), done.end(), r->path) != done.end())
            continue;
        done.push_back(r->path);
        o.key(r->path).open('{');
        // Goes over the served routes, not the whole table, so that an admin route stays out even
        // if it shares a path with an open one.
        for (const Route* same : served)
            if (same->path == r->path)
                Operation(o, *same);
        o.close('}');
    }
    o.close('}');
    o.key("components").open('{');
    // The name "Error" is the end of the $ref that Operation writes; the two must change together.
    o.key("schemas").open('{').key("Error").open('{').pair("type", "object");
    o.key("required").open('[').string("error").close(']');
    o.key("properties").open('{').key("error").open('{').pair("type", "string");
    o.close('}').close('}').close('}').close('}');
    o.key("securitySchemes").open('{').key("bearer").open('{').pair("type", "http");
    o.pair("scheme", "bearer").close('}').close('}');
    o.close('}');
    o.close('}');
    return o.text;
}

} // namespace service::routes
