/*
 * Checks the HTTP layer of the service by calling its pure parts directly with literal input, with
 * no server or bus running. A request's path goes through MatchRoute, which gives a route plus its
 * id or number, or a status with an error text. The OpenAPI document is parsed back and compared
 * with that same route table, so the two can't drift apart. Body parsers return a variant of the
 * parsed request or a BodyError, and ErrorOf turns either into text for the refusal tables. The
 * last tests cover the start-up configuration and the order in which ids are swept. Exact error
 * wording is part of what is tested, so rewording a message means editing these tables.
 */
#include "model/copy_plan.h"
#include "model/field_values.h"
#include "model/sensor_scale.h"
#include "service/request_bodies.h"
#include "service/routes.h"
#include "service/serve_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>

namespace {

using service::routes::MatchRoute;
using service::routes::RouteName;

// ---- the route table ---------------------------------------------------------------------

struct RouteCase {
    const char* method;
    const char* path;
    RouteName name;
    // The two parameters the match is expected to carry. A route whose pattern lacks one leaves it
    // at 0, so /v1/jobs/42 gives id 0 and n 42, while /v1/units/7 gives id 7 and n 0.
    int id;
    int n;
};

// One concrete path for each route, matched with administration allowed so that the
// administrators' routes are found too. A new route in the table needs a case here, or the count
// at the end fails.
TEST(ServiceRoutes, MatchesEveryRouteWithItsParameters) {
    const RouteCase cases[] = {
        {"GET", "/v1/units", RouteName::ListUnits, 0, 0},
        {"GET", "/v1/units/7", RouteName::GetUnit, 7, 0},
        {"PATCH", "/v1/units/250", RouteName::SetFields, 250, 0},
        {"GET", "/v1/units/1/presets", RouteName::GetPresets, 1, 0},
        {"POST", "/v1/units/12/step", RouteName::Step, 12, 0},
        {"POST", "/v1/units/3/preset", RouteName::Preset, 3, 0},
        {"POST", "/v1/copy", RouteName::Copy, 0, 0},
        {"GET", "/v1/jobs/42", RouteName::GetJob, 0, 42},
        {"GET", "/v1/health", RouteName::Health, 0, 0},
        {"GET", "/v1/openapi.json", RouteName::OpenApi, 0, 0},
        {"PUT", "/v1/units/9/threshold", RouteName::Threshold, 9, 0},
        {"PUT", "/v1/units/9/device-id", RouteName::SetId, 9, 0},
        {"PATCH", "/v1/buses/2/broadcast", RouteName::Broadcast, 0, 2},
        {"PUT", "/v1/units/9/stored-groups", RouteName::Restore, 9, 0},
        {"POST", "/v1/copy-stored", RouteName::CopyStored, 0, 0},
    };
    // Collects the names matched. Being a set, it counts a name once even if two cases share it,
    // so a duplicated case can't hide a route that has none.
    std::set<RouteName> seen;
    for (const RouteCase& c : cases) {
        const auto m = MatchRoute(c.method, c.path, true);
        // Stops the test on a failed match, because the next lines dereference m.route, which is
        // null when nothing matched.
        ASSERT_TRUE(m.ok()) << c.method << " " << c.path << ": " << m.error;
        EXPECT_EQ(m.route->name, c.name) << c.path;
        EXPECT_EQ(m.route->method, c.method);
        EXPECT_EQ(m.id, c.id) << c.path;
        EXPECT_EQ(m.n, c.n) << c.path;
        seen.insert(c.name);
    }
    // Every route of the table is among the cases.
    EXPECT_EQ(seen.size(), service::routes::Routes().size());
}

// An id must be written as its plain decimal digits, so that each unit has exactly one path. 0 and
// 251 lie just outside the range, 01 and 007 have leading zeros, and 99999999999 doesn't fit a
// 32-bit int, so it must be refused and not wrap round to some valid id.
TEST(ServiceRoutes, RefusesIdsThatAreNotPlainUnitIds) {
    for (const char* id :
         {"0", "251", "abc", "01", "007", "+7", "-1", "7.0", "1e2", " 7", "7 ", "99999999999"}) {
        const std::string path = std::string("/v1/units/").append(id);
        const auto m = MatchRoute("GET", path, false);
        // A bad id is answered as a thing that isn't there, 404, and the message quotes the id
        // just as it was written, spaces included.
        EXPECT_EQ(m.status, 404) << path;
        EXPECT_EQ(m.route, nullptr);
        EXPECT_EQ(m.error,
                  std::string("no such unit: \"").append(id).append("\" (ids are 1 to 250)"))
            << path;
    }
    // Job numbers follow the same spelling rule, with a message of their own: 0 names no job and a
    // leading zero is refused.
    EXPECT_EQ(MatchRoute("GET", "/v1/jobs/0", false).error, "no such job: \"0\"");
    EXPECT_EQ(MatchRoute("GET", "/v1/jobs/01", false).status, 404);
}

TEST(ServiceRoutes, UnknownPathIs404AndWrongMethodIs405) {
    // Paths are compared exactly: a trailing slash, a doubled slash, a capital V or a missing
    // leading slash each make a different path. The threshold path is here because administration
    // is off in this loop, so it must look like any unknown path and not give 405.
    for (const char* path : {"/", "", "/v1", "/v1/", "/v1/units/", "/v1/units/3/", "/v2/units",
                             "/v1/units/3/presets/1", "//v1/units", "/V1/units", "v1/units",
                             "/v1/units/3/threshold"}) {
        const auto m = MatchRoute("GET", path, false);
        EXPECT_EQ(m.status, 404) << path;
        EXPECT_EQ(m.error, std::string("no such route: GET ").append(path));
    }
    // The path exists but not for DELETE. The methods it does take come back in allow and again in
    // the error text, joined by a comma and a space.
    const auto wrong = MatchRoute("DELETE", "/v1/units/3", false);
    EXPECT_EQ(wrong.status, 405);
    EXPECT_EQ(wrong.allow, "GET, PATCH");
    EXPECT_EQ(wrong.error, "DELETE is not a method of /v1/units/3 (it takes GET, PATCH)");
    EXPECT_EQ(MatchRoute("get", "/v1/units", false).status, 405); // methods are case-sensitive
    EXPECT_EQ(MatchRoute("POST", "/v1/health", false).allow, "GET");
    EXPECT_EQ(MatchRoute("GET", "/v1/copy", false).allow, "POST");
    // The method is checked before the id: a wrong method on a bad id is still 405.
    EXPECT_EQ(MatchRoute("PUT", "/v1/units/0", false).status, 405);
    // With administration the path takes PUT too.
    EXPECT_EQ(MatchRoute("POST", "/v1/units/3/threshold", true).allow, "PUT");
}

// A route's path with its parameters filled in, built by append: GCC 12's release build warns
// falsely on std::string::replace here.
std::string Filled(std::string_view pattern) {
    std::string out;
    // There is no increment in the loop header: each branch moves i by the length of what it
    // consumed, 4 for {id}, 3 for {n}, 1 for a plain character. Thus /v1/units/{id}/step becomes
    // /v1/units/5/step. Near the end substr returns a shorter piece, which simply doesn't compare
    // equal.
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.substr(i, 4) == "{id}") {
            out.append("5");
            i += 4;
        } else if (pattern.substr(i, 3) == "{n}") {
            out.append("1");
            i += 3;
        } else {
            out.push_back(pattern[i]);
            ++i;
        }
    }
    return out;
}

// Runs the whole table twice, with and without administration, using filled-in paths so that a
// refusal can come only from the flag and not from a bad parameter.
TEST(ServiceRoutes, AdminRoutesExistOnlyWithAllowAdmin) {
    for (const auto& r : service::routes::Routes()) {
        const std::string path = Filled(r.path);
        const auto with = MatchRoute(r.method, path, true);
        const auto without = MatchRoute(r.method, path, false);
        EXPECT_TRUE(with.ok()) << path;
        // Without the flag an administrators' route gets the same 404 text as a path that never
        // existed. This relies on such a route not sharing its path with a public one: on a shared
        // path the method would be the thing refused, with 405.
        if (r.admin) {
            EXPECT_EQ(without.status, 404) << path;
            EXPECT_EQ(without.error,
                      std::string("no such route: ").append(r.method).append(" ").append(path));
        } else {
            EXPECT_TRUE(without.ok()) << path;
        }
    }
    // A fixed count of the public routes. It changes only when a public route is added or removed,
    // or a route moves to or from administration, so such a change has to be made here on purpose.
    EXPECT_EQ(service::routes::RoutesServed(false).size(), 10u);
}

// Rules that tie the columns of the route table together. They hold for whatever rows the table
// has, so a new row is checked without adding a case.
TEST(ServiceRoutes, TableIsConsistent) {
    for (const auto& r : service::routes::Routes()) {
        // The set drops duplicates, so equal sizes mean no status is listed twice. The order is
        // checked on the original list, since the set would sort it.
        std::set<int> statuses(r.statuses.begin(), r.statuses.end());
        EXPECT_EQ(statuses.size(), r.statuses.size()) << r.path;
        EXPECT_TRUE(std::is_sorted(r.statuses.begin(), r.statuses.end())) << r.path;
        // A write takes a JSON body: it can be too large, of the wrong type, or refused.
        EXPECT_EQ(statuses.count(413) + statuses.count(415) + statuses.count(400),
                  r.writes ? 3u : 0u)
            << r.path;
        // A route writes exactly when it has a body kind, so neither column can be changed alone.
        EXPECT_EQ(r.writes, r.body != service::routes::BodyKind::None) << r.path;
        // These three statuses are required on each route, the health check and the OpenAPI
        // document included.
        EXPECT_TRUE(statuses.count(401) && statuses.count(403) && statuses.count(429)) << r.path;
        // A route with a parameter can name something that is not there.
        const bool parameter = std::string_view(r.path).find('{') != std::string_view::npos;
        // Routes that write need 404 even without a parameter in the path, since their body can
        // name something absent: POST /v1/copy takes its unit ids there. A plain list such as GET
        // /v1/units must not list 404.
        EXPECT_EQ(statuses.count(404) == 1, parameter || r.writes) << r.path;
        // Exactly one success status per route: listing both 200 and 202, or neither, fails.
        EXPECT_TRUE(statuses.count(200) + statuses.count(202) == 1) << r.path;
    }
}

// ---- the OpenAPI document ------------------------------------------------------------------

std::map<std::string, std::set<int>> TableOf(bool allowAdmin) {
    // The served routes as a map from a key such as "GET /v1/units/{id}" to its statuses. The
    // pattern stays unfilled because OpenAPI writes path parameters in the same braces, so the
    // keys can be compared directly with those read from the document.
    std::map<std::string, std::set<int>> out;
    for (const auto* r : service::routes::RoutesServed(allowAdmin)) {
        std::string key(r->method);
        key.append(" ").append(r->path);
        out[key] = std::set<int>(r->statuses.begin(), r->statuses.end());
    }
    return out;
}

// Rebuilds the route table from the generated document and compares it with the real one, once
// with administration and once without. The second pass shows that the document doesn't mention
// administrators' routes where they aren't served.
TEST(ServiceOpenApi, PathsAndStatusesAreTheTables) {
    for (bool admin : {false, true}) {
        const std::string text = service::routes::OpenApiDocument(admin);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
        // Parsing must succeed before anything is read: Qt would hand back an empty document on an
        // error, and the checks below would then fail with no useful reason.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonObject root = doc.object();
        EXPECT_EQ(root.value("openapi").toString(), "3.0.3");
        std::map<std::string, std::set<int>> documented;
        const QJsonObject paths = root.value("paths").toObject();
        for (auto p = paths.begin(); p != paths.end(); ++p) {
            const QJsonObject ops = p.value().toObject();
            for (auto op = ops.begin(); op != ops.end(); ++op) {
                // OpenAPI writes its operation keys in lower case, while the table has the methods
                // in upper case.
                std::string key = op.key().toUpper().toStdString();
                key.append(" ").append(p.key().toStdString());
                // Looking up the key creates its entry at once, so an operation without responses
                // still appears, with an empty set, and shows up as a difference in the
                // comparison.
                std::set<int>& statuses = documented[key];
                const QJsonObject responses = op.value().toObject().value("responses").toObject();
                for (auto s = responses.begin(); s != responses.end(); ++s) {
                    bool ok = false;
                    // Response keys are strings in OpenAPI. One that isn't a number, such as
                    // "default", would go in as 0 and leave ok false, failing the next check.
                    statuses.insert(s.key().toInt(&ok));
                    EXPECT_TRUE(ok) << key;
                    const QJsonObject schema = s.value()
                                                   .toObject()
                                                   .value("content")
                                                   .toObject()
                                                   .value("application/json")
                                                   .toObject()
                                                   .value("schema")
                                                   .toObject();
                    // Error answers share one schema by reference, so clients can read each of
                    // them the same way.
                    if (s.key().toInt() >= 400) {
                        EXPECT_EQ(schema.value("$ref").toString(), "#/components/schemas/Error");
                    }
                }
                const QJsonObject o = op.value().toObject();
                const bool hasId = p.key().contains("{id}");
                const QJsonArray params = o.value("parameters").toArray();
                // A path has at most one parameter, so the presence of a brace gives the expected
                // count. A second parameter in a pattern would need a real count here.
                EXPECT_EQ(params.size(), p.key().contains('{') ? 1 : 0) << key;
                if (hasId) {
                    const QJsonObject schema = params[0].toObject().value("schema").toObject();
                    // The documented limits are those MatchRoute applies to unit ids, 1 to 250,
                    // and have to change together with them.
                    EXPECT_EQ(schema.value("minimum").toInt(), 1);
                    EXPECT_EQ(schema.value("maximum").toInt(), 250);
                }
            }
        }
        // Compares whole maps, so this catches a route or status missing from the document as well
        // as one that only the document has.
        EXPECT_EQ(documented, TableOf(admin));
        const QJsonObject components = root.value("components").toObject();
        EXPECT_EQ(components.value("securitySchemes").toObject().value("bearer").toObject(),
                  (QJsonObject{{"type", "http"}, {"scheme", "bearer"}}));
        EXPECT_EQ(components.value("schemas")
                      .toObject()
                      .value("Error")
                      .toObject()
                      .value("required")
                      .toArray(),
                  QJsonArray{"error"});
        // Security set at the root covers each operation that doesn't override it. The inner empty
        // array is the list of scopes, which a bearer scheme of type http doesn't use.
        EXPECT_EQ(root.value("security").toArray(),
                  (QJsonArray{QJsonObject{{"bearer", QJsonArray{}}}}));
    }
}

TEST(ServiceOpenApi, WritesDescribeTheirBodies) {
    const std::string text = service::routes::OpenApiDocument(true);
    const QJsonObject paths =
        QJsonDocument::fromJson(QByteArray::fromStdString(text)).object().value("paths").toObject();
    // Walks down to the JSON schema of one operation's request body. In Qt a missing member reads
    // as an undefined value whose toObject() is empty, so a wrong path or an absent body gives an
    // empty object and no crash. The last check of this test relies on that.
    const auto body = [&](const char* path, const char* method) {
        return paths.value(path)
            .toObject()
            .value(method)
            .toObject()
            .value("requestBody")
            .toObject()
            .value("content")
            .toObject()
            .value("application/json")
            .toObject()
            .value("schema")
            .toObject();
    };
    EXPECT_EQ(body("/v1/units/{id}/step", "post").value("required").toArray(),
              (QJsonArray{"field", "by"}));
    // The two alternatives are the two forms of a preset request, recall and save, which can't be
    // combined in one body.
    EXPECT_EQ(body("/v1/units/{id}/preset", "post").value("oneOf").toArray().size(), 2);
    const QJsonObject copy = body("/v1/copy", "post");
    EXPECT_EQ(copy.value("required").toArray(), (QJsonArray{"from", "to"}));
    const QJsonArray sections = copy.value("properties")
                                    .toObject()
                                    .value("sections")
                                    .toObject()
                                    .value("items")
                                    .toObject()
                                    .value("enum")
                                    .toArray();
    // The enum must keep pace with the model: a section added there without reaching the document
    // changes the count.
    EXPECT_EQ(sections.size(), static_cast<int>(model::AllSections().size()));
    EXPECT_TRUE(sections.contains("bridge"));
    EXPECT_EQ(body("/v1/units/{id}", "patch").value("type").toString(), "object");
    EXPECT_TRUE(body("/v1/units/{id}", "get").isEmpty());
}

// ---- request bodies ------------------------------------------------------------------------

template <typename T> std::string ErrorOf(const std::variant<T, service::bodies::BodyError>& r) {
    // Gives the refusal's message, or a fixed text when the body was accepted. A body accepted by
    // mistake then shows as an ordinary text mismatch in the tables below, where std::get would
    // throw.
    if (const auto* e = std::get_if<service::bodies::BodyError>(&r))
        return e->message;
    return "(accepted)";
}

// A body and the error expected for it. ParseFields' table also allows an expected text that is
// only the start of the error, marked by a final opening bracket.
struct BodyCase {
    const char* body;
    const char* error;
};

// One body with a field of each kind: numbers, switches, an equaliser type and a polarity. It
// mixes upper and lower case and has one value beyond its scale, which is accepted and limited,
// not refused.
TEST(ServiceBodies, FieldsAreCheckedByTheModelsRules) {
    const auto r = service::bodies::ParseFields(
        R"({"high.gain": -3, "LOW.Mute": true, "high.eq1.type": "hs12", "low.polarity": "-",
            "main.eq3.freq": 1000, "mid.gain": 12, "high.mute": false})");
    ASSERT_TRUE(std::holds_alternative<std::vector<service::bodies::FieldWrite>>(r)) << ErrorOf(r);
    const auto& w = std::get<std::vector<service::bodies::FieldWrite>>(r);
    ASSERT_EQ(w.size(), 7u);
    // The writes keep the order of the body, and their names come out in lower case however they
    // were typed.
    const char* names[] = {"high.gain",     "low.mute", "high.eq1.type", "low.polarity",
                           "main.eq3.freq", "mid.gain", "high.mute"};
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].name, names[i]);
        // The name is also derived back from the resolved field, so a write can't carry the right
        // name with the wrong field.
        EXPECT_EQ(model::FieldName(w[i].field), names[i]);
    }
    // The codes are those tq710ctl set stores for the same typed texts.
    EXPECT_EQ(w[0].code, model::ParseTyped(w[0].field, "-3")->code);
    // Switches take JSON true and false, stored as 1 and 0. The polarity "-" is likewise stored as
    // 1.
    EXPECT_EQ(w[1].code, 1);
    EXPECT_EQ(w[2].code, model::ParseTyped(w[2].field, "HS12")->code);
    EXPECT_EQ(w[3].code, 1);
    EXPECT_EQ(w[4].code, model::ParseTyped(w[4].field, "1000")->code);
    EXPECT_EQ(w[6].code, 0);
    // held is empty when the value was used as given. When it was limited it holds a sentence
    // saying so: 12 dB is above the 5 dB limit of mid.gain, so the code is the top of that scale.
    EXPECT_EQ(w[0].held, "");
    EXPECT_EQ(w[5].held, "12 dB for mid.gain held to 5 dB");
    EXPECT_EQ(w[5].code, model::ScaleOf(model::Coding::StripGain, model::Mid)->top);
}

// A refusal names the field or member at fault where there is one. JSON types are strict: a number
// in quotes is not a number, and neither 1 nor "on" stands for true.
TEST(ServiceBodies, FieldRefusalsNameTheField) {
    // Byte positions count from 0: in the second body the comma is at byte 16 and the closing
    // brace, found where a member name should be, at byte 17. Names differing only in case are the
    // same field, so HIGH.GAIN after high.gain is a duplicate.
    const BodyCase cases[] = {
        {"", "the body is not JSON: unexpected end of the text at byte 0"},
        {"{\"high.gain\": -3,}", "the body is not JSON: expected a member name at byte 17"},
        {"[1]", "the body must be a JSON object"},
        {"{}", "no fields given"},
        {"{\"high.gian\": 1}", "unknown field \"high.gian\""},
        {"{\"main.mute\": true}",
         "unknown field \"main.mute\" (mute is a field of high, mid, low)"},
        {"{\"high.gain\": 1, \"HIGH.GAIN\": 2}", "high.gain is given twice"},
        {"{\"high.mute\": 1}", "high.mute: 1 is not a value of this field (on or off)"},
        {"{\"high.mute\": \"on\"}", "high.mute: \"on\" is not a value of this field (on or off)"},
        {"{\"high.gain\": \"-3\"}",
         "high.gain: \"-3\" is not a value of this field (dB, -60 to 5)"},
        {"{\"high.gain\": true}", "high.gain: true is not a value of this field (dB, -60 to 5)"},
        {"{\"high.gain\": null}", "high.gain: null is not a value of this field (dB, -60 to 5)"},
        {"{\"high.eq1.type\": \"XX\"}", "high.eq1.type: \"XX\" is not a value of this field ("},
        {"{\"high.eq1.type\": 1}", "high.eq1.type: 1 is not a value of this field ("},
    };
    for (const BodyCase& c : cases) {
        const std::string error = ErrorOf(service::bodies::ParseFields(c.body));
        // Compares just the start, as long as the expected text. Where that ends in an opening
        // bracket the rest lists the allowed types, which belong to the model and aren't repeated
        // here. The other errors are then compared in full.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.body;
        if (std::string(c.error).back() != '(') {
            EXPECT_EQ(error, c.error) << c.body;
        }
    }
}

// A step names one numeric field and a signed amount. The amount has to be a JSON number other
// than 0, and members beyond these two are refused, so a typing mistake isn't silently ignored.
TEST(ServiceBodies, StepsAndTheirRefusals) {
    const auto r = service::bodies::ParseStep(R"({"field": "Main.Gain", "by": 0.5})");
    ASSERT_TRUE(std::holds_alternative<service::bodies::StepRequest>(r)) << ErrorOf(r);
    const auto& s = std::get<service::bodies::StepRequest>(r);
    EXPECT_EQ(s.name, "main.gain");
    // Exact comparison of doubles is fine here, because 0.5 has an exact binary form.
    EXPECT_EQ(s.by, 0.5);
    const BodyCase cases[] = {
        {"{\"by\": 1}", "field: give the field to step, such as \"main.gain\""},
        {"{\"field\": \"main.x\", \"by\": 1}", "unknown field \"main.x\""},
        {"{\"field\": \"high.mute\", \"by\": 1}",
         "high.mute: not a field of numbers; only those are stepped"},
        {"{\"field\": \"main.gain\"}", "by: give the amount to step by, a number"},
        {"{\"field\": \"main.gain\", \"by\": \"1\"}", "by: give the amount to step by, a number"},
        {"{\"field\": \"main.gain\", \"by\": 0}", "by: a step of 0 changes nothing"},
        {"{\"field\": \"main.gain\", \"by\": 1, \"to\": 2}", "unknown member \"to\""},
    };
    for (const BodyCase& c : cases)
        EXPECT_EQ(ErrorOf(service::bodies::ParseStep(c.body)), c.error) << c.body;
}

// StepFrom takes the current code and an amount in the field's unit, and returns the new code with
// a note if it was limited. The expected codes are computed from the model's scale, so the test
// doesn't depend on how fine that scale is.
TEST(ServiceBodies, AStepMovesAtLeastOneStepAndIsHeldToTheScale) {
    const model::ChannelField gain{&model::Param(model::Place::Strip, "gain"), model::High, -1};
    const int top = model::ScaleOf(model::Coding::StripGain, model::High)->top;
    const int zeroDb = model::NearestCode(model::Coding::StripGain, model::High, 0.0);
    // Half a step still moves the value one step, up or down.
    EXPECT_EQ(service::bodies::StepFrom(gain, zeroDb, 0.01).code, zeroDb + 1);
    EXPECT_EQ(service::bodies::StepFrom(gain, zeroDb, -0.01).code, zeroDb - 1);
    EXPECT_EQ(service::bodies::StepFrom(gain, zeroDb, -3).code,
              model::NearestCode(model::Coding::StripGain, model::High, -3.0));
    const auto held = service::bodies::StepFrom(gain, zeroDb, 100);
    EXPECT_EQ(held.code, top);
    EXPECT_EQ(held.held, "high.gain held to 5 dB");
    // The rule of moving at least one step doesn't carry past the end: from the top the code stays
    // where it is, and the note tells the caller why nothing changed.
    const auto atTop = service::bodies::StepFrom(gain, top, 0.1);
    EXPECT_EQ(atTop.code, top);
    EXPECT_EQ(atTop.held, "high.gain held to 5 dB");
    // Code 0 is the bottom of the scale, -60 dB, so a step down is held there and the code doesn't
    // become negative.
    EXPECT_EQ(service::bodies::StepFrom(gain, 0, -1).code, 0);
    EXPECT_EQ(service::bodies::StepFrom(gain, 0, -1).held, "high.gain held to -60 dB");
}

// A preset request either recalls a slot or saves to one, and the result's save flag tells which.
// Slots run from 1 to 8, and a name belongs only to a save.
TEST(ServiceBodies, PresetsAndTheirRefusals) {
    const auto recall = service::bodies::ParsePreset(R"({"recall": 3})");
    ASSERT_TRUE(std::holds_alternative<service::bodies::PresetRequest>(recall));
    EXPECT_FALSE(std::get<service::bodies::PresetRequest>(recall).save);
    EXPECT_EQ(std::get<service::bodies::PresetRequest>(recall).slot, 3);
    const auto save = service::bodies::ParsePreset(R"({"save": 8, "name": "  Club "})");
    ASSERT_TRUE(std::holds_alternative<service::bodies::PresetRequest>(save)) << ErrorOf(save);
    EXPECT_TRUE(std::get<service::bodies::PresetRequest>(save).save);
    EXPECT_EQ(std::get<service::bodies::PresetRequest>(save).slot, 8);
    // Spaces around the name are removed before it is stored.
    EXPECT_EQ(std::get<service::bodies::PresetRequest>(save).name, "Club");
    // Both members and neither get the same message. With recall a name counts as an unknown
    // member. The long name has 20 characters, one over the limit of 19; the other two break the
    // printable ASCII rule, one with an accented letter and one with a tab.
    const BodyCase cases[] = {
        {"{}", "give either \"recall\" or \"save\" with a preset slot"},
        {"{\"recall\": 1, \"save\": 2, \"name\": \"x\"}",
         "give either \"recall\" or \"save\" with a preset slot"},
        {"{\"recall\": 9}", "recall: expected a preset slot from 1 to 8, got 9"},
        {"{\"recall\": 0}", "recall: expected a preset slot from 1 to 8, got 0"},
        {"{\"recall\": 2.5}", "recall: expected a preset slot from 1 to 8, got 2.5"},
        {"{\"recall\": \"3\"}", "recall: expected a preset slot from 1 to 8, got \"3\""},
        {"{\"recall\": 3, \"name\": \"x\"}", "unknown member \"name\""},
        {"{\"save\": 3}", "name: give the name to store the slot under"},
        {"{\"save\": 3, \"name\": \"12345678901234567890\"}",
         "name: the name must be at most 19 printable ASCII characters"},
        {"{\"save\": 3, \"name\": \"Caf\\u00e9\"}",
         "name: the name must be at most 19 printable ASCII characters"},
        {"{\"save\": 3, \"name\": \"a\\tb\"}",
         "name: the name must be at most 19 printable ASCII characters"},
    };
    for (const BodyCase& c : cases)
        EXPECT_EQ(ErrorOf(service::bodies::ParsePreset(c.body)), c.error) << c.body;
}

// A copy needs a source and a list of targets. Without sections it covers the whole unit, and both
// switches default to false.
TEST(ServiceBodies, CopiesAndTheirRefusals) {
    const auto whole = service::bodies::ParseCopy(R"({"from": 2, "to": [5, 3]})");
    ASSERT_TRUE(std::holds_alternative<service::bodies::CopyRequest>(whole)) << ErrorOf(whole);
    const auto& w = std::get<service::bodies::CopyRequest>(whole);
    EXPECT_EQ(w.from, 2);
    // The targets keep the order given, 5 before 3, and aren't sorted.
    EXPECT_EQ(w.to, (std::vector<int>{5, 3}));
    EXPECT_TRUE(w.scope.whole);
    EXPECT_FALSE(w.dryRun);
    EXPECT_FALSE(w.oneAtATime);
    const auto some = service::bodies::ParseCopy(
        R"({"from": 1, "to": [2], "sections": ["high.eq", "bridge"], "dry_run": true,
            "one_at_a_time": true})");
    ASSERT_TRUE(std::holds_alternative<service::bodies::CopyRequest>(some)) << ErrorOf(some);
    const auto& s = std::get<service::bodies::CopyRequest>(some);
    EXPECT_FALSE(s.scope.whole);
    // The list in the body selects the same sections as the comma-separated text does in the
    // model's own parser.
    EXPECT_EQ(s.scope.sections, model::ParseSections("high.eq,bridge").sections);
    EXPECT_TRUE(s.dryRun);
    EXPECT_TRUE(s.oneAtATime);

    // The section errors are the model's own text behind the member's name. They are built by
    // calling ParseSections, so a change of its wording doesn't break this test.
    const std::string unknownSection =
        std::string("sections: ").append(model::ParseSections("high.xx").error);
    const std::string twice =
        std::string("sections: ").append(model::ParseSections("high.eq,high.eq").error);
    const std::string none = std::string("sections: ").append(model::ParseSections("").error);
    // A comma inside one list element doesn't separate sections: "a,b" is refused as a single
    // unknown name.
    const std::string notSection = std::string("sections: \"a,b\" is not a section (")
                                       .append(model::SectionNamesText())
                                       .append(")");
    // Has a std::string where BodyCase has a pointer, because some of the expected texts are put
    // together at run time.
    const struct {
        const char* body;
        std::string error;
    } cases[] = {
        {"{\"to\": [2]}", "from: give the source, a unit's id"},
        {"{\"from\": 0, \"to\": [2]}", "from: expected a unit's id from 1 to 250, got 0"},
        {"{\"from\": 1.5, \"to\": [2]}", "from: expected a unit's id from 1 to 250, got 1.5"},
        {"{\"from\": 1}", "to: give the targets, a list of ids such as [2, 3]"},
        {"{\"from\": 1, \"to\": 2}", "to: give the targets, a list of ids such as [2, 3]"},
        {"{\"from\": 1, \"to\": []}", "to: no targets given"},
        {"{\"from\": 1, \"to\": [251]}", "to: expected a unit's id from 1 to 250, got 251"},
        {"{\"from\": 1, \"to\": [2, 3, 2]}", "to: id 2 is listed twice"},
        {"{\"from\": 1, \"to\": [2, 1]}",
         "to: id 1 is the source; a unit is not copied onto itself"},
        {"{\"from\": 1, \"to\": [2], \"sections\": [\"high.xx\"]}", unknownSection},
        {"{\"from\": 1, \"to\": [2], \"sections\": [\"high.eq\", \"high.eq\"]}", twice},
        {"{\"from\": 1, \"to\": [2], \"sections\": []}", none},
        {"{\"from\": 1, \"to\": [2], \"sections\": [\"a,b\"]}", notSection},
        {"{\"from\": 1, \"to\": [2], \"sections\": \"high.eq\"}",
         "sections: give a list of sections such as [\"high.eq\"]"},
        {"{\"from\": 1, \"to\": [2], \"dry_run\": 1}", "dry_run: expected true or false, got 1"},
        {"{\"from\": 1, \"to\": [2], \"stored\": [1]}",
         "stored: stored groups are copied by POST /v1/copy-stored"},
        {"{\"from\": 1, \"to\": [2], \"dryrun\": true}", "unknown member \"dryrun\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(service::bodies::ParseCopy(c.body)), c.error) << c.body;
}

// Bodies of two administrators' routes: the threshold, which is turned into a table index, and the
// new device id.
TEST(ServiceBodies, AdministratorsBodies) {
    const auto t = service::bodies::ParseThreshold(R"({"degrees": 50})");
    ASSERT_TRUE(std::holds_alternative<service::bodies::ThresholdRequest>(t)) << ErrorOf(t);
    EXPECT_EQ(std::get<service::bodies::ThresholdRequest>(t).degrees, 50);
    // The thresholds run downwards from 70 in steps of 2, so the index is (70 - degrees) / 2: 50
    // gives 10, and 10 gives 30, the last entry.
    EXPECT_EQ(std::get<service::bodies::ThresholdRequest>(t).index, 10);
    EXPECT_EQ(std::get<service::bodies::ThresholdRequest>(
                  service::bodies::ParseThreshold(R"({"degrees": 10})"))
                  .index,
              model::kSensorEntries - 1);
    // Each value misses the list in its own way: between two steps, above the top, below the
    // bottom, a fraction, a string and a boolean. None is rounded to the nearest threshold, and
    // the error shows the value as it stood in the body, quotes included.
    for (const char* d : {"51", "72", "8", "50.5", "\"50\"", "true"}) {
        const std::string body = std::string("{\"degrees\": ").append(d).append("}");
        EXPECT_EQ(ErrorOf(service::bodies::ParseThreshold(body)),
                  std::string("threshold: ")
                      .append(d)
                      .append(" is none of the thresholds (70 down to 10 degrees in steps of 2)"))
            << d;
    }
    EXPECT_EQ(ErrorOf(service::bodies::ParseThreshold("{}")),
              "degrees: give the threshold in degrees");
    // The accepted result is a bare int. If the body were refused, std::get would throw and the
    // test would fail there.
    EXPECT_EQ(std::get<int>(service::bodies::ParseDeviceId(R"({"id": 12})")), 12);
    EXPECT_EQ(ErrorOf(service::bodies::ParseDeviceId(R"({"id": 251})")),
              "id: expected a unit's id from 1 to 250, got 251");
    EXPECT_EQ(ErrorOf(service::bodies::ParseDeviceId(R"({"id": 3, "x": 1})")),
              "unknown member \"x\"");
}

// ---- serve's configuration ---------------------------------------------------------------

TEST(ServeConfig, RefusesAnIdOnTwoBusesNamingBoth) {
    service::ServeConfig config;
    // Id 7 is on both buses. A request names a unit by its id alone, with no bus, so it couldn't
    // be told which of the two is meant.
    config.buses = {{"/dev/ttyUSB0", {1, 2, 7}}, {"tcp://10.0.0.5:4001", {3, 7}}};
    EXPECT_EQ(service::CheckConfig(config),
              "serve: id 7 is on both /dev/ttyUSB0 and tcp://10.0.0.5:4001: ids name units in "
              "the routes, so each is on one bus");
    config.buses[1].ids = {3, 8};
    EXPECT_EQ(service::CheckConfig(config), std::nullopt);
    // A bus that is swept holds no ids yet: nothing to compare.
    config.buses.push_back({"/dev/ttyUSB1", {}});
    EXPECT_EQ(service::CheckConfig(config), std::nullopt);

    // A location given twice is refused even though the second entry has no ids to clash.
    config.buses.push_back({"/dev/ttyUSB0", {}});
    EXPECT_EQ(service::CheckConfig(config), "serve: /dev/ttyUSB0 is given twice");
    config.buses = {{"/dev/ttyUSB0", {4, 251}}};
    EXPECT_EQ(service::CheckConfig(config),
              "serve: id 251 on /dev/ttyUSB0 is not a unit's id (1 to 250)");
    // The same id twice on one bus has its own message, apart from that for an id on two buses.
    config.buses = {{"/dev/ttyUSB0", {4, 4}}};
    EXPECT_EQ(service::CheckConfig(config), "serve: id 4 is listed twice on /dev/ttyUSB0");
    config.buses.clear();
    EXPECT_EQ(service::CheckConfig(config),
              "serve: give the buses with --port LOCATION or --site FILE");
}

TEST(ServeConfig, SweepsTheQuickSearchsIdsFirst) {
    const std::vector<int> order = service::SweepOrder();
    ASSERT_EQ(order.size(), 250u);
    // Each id from 1 to 250 comes once, in ascending order, so a sweep can reach any valid unit.
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i + 1);
    // The defaults are the cautious ones: the service listens on the loopback address, which other
    // machines can't reach, and administration has to be switched on explicitly.
    EXPECT_EQ(service::ServeConfig{}.listen, "127.0.0.1:5380");
    EXPECT_FALSE(service::ServeConfig{}.allowAdmin);
}

} // namespace
