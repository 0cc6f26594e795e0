// The control service's JSON reader over arbitrary bytes, and the request bodies read from
// it: a text is read or refused, never more; what is read keeps to the depth limit, holds
// strings of valid UTF-8, and written out again reads back as the same value; a text over
// the size limit is refused whole; the body readers take any text and answer a request or a
// message.
#include "fuzz_support.h"

#include "service/http_response.h"
#include "service/http_text.h"
#include "service/json_reader.h"
#include "service/request_bodies.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

namespace {

using service::json::Value;

int Depth(const Value& v) {
    int deepest = 0;
    if (v.isArray()) {
        for (const Value& item : v.array())
            deepest = std::max(deepest, Depth(item));
        return deepest + 1;
    }
    if (v.isObject()) {
        for (const auto& [name, item] : v.object()) {
            FUZZ_CHECK(service::http::text::IsUtf8(name));
            deepest = std::max(deepest, Depth(item));
        }
        return deepest + 1;
    }
    if (v.isString())
        FUZZ_CHECK(service::http::text::IsUtf8(v.string()));
    return 0;
}

void Write(const Value& v, std::string& out) {
    if (v.isNull()) {
        out.append("null");
    } else if (v.isBool()) {
        out.append(v.boolean() ? "true" : "false");
    } else if (v.isNumber()) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.number());
        out.append(buf);
    } else if (v.isString()) {
        out.append(service::http::JsonString(v.string()));
    } else if (v.isArray()) {
        out.push_back('[');
        for (std::size_t i = 0; i < v.array().size(); ++i) {
            if (i > 0)
                out.push_back(',');
            Write(v.array()[i], out);
        }
        out.push_back(']');
    } else {
        out.push_back('{');
        for (std::size_t i = 0; i < v.object().size(); ++i) {
            if (i > 0)
                out.push_back(',');
            out.append(service::http::JsonString(v.object()[i].name)).push_back(':');
            Write(v.object()[i].value, out);
        }
        out.push_back('}');
    }
}

bool Same(const Value& a, const Value& b) {
    if (a.data.index() != b.data.index())
        return false;
    if (a.isArray()) {
        if (a.array().size() != b.array().size())
            return false;
        for (std::size_t i = 0; i < a.array().size(); ++i)
            if (!Same(a.array()[i], b.array()[i]))
                return false;
        return true;
    }
    if (a.isObject()) {
        if (a.object().size() != b.object().size())
            return false;
        for (std::size_t i = 0; i < a.object().size(); ++i)
            if (a.object()[i].name != b.object()[i].name ||
                !Same(a.object()[i].value, b.object()[i].value))
                return false;
        return true;
    }
    if (a.isNumber())
        return a.number() == b.number();
    if (a.isString())
        return a.string() == b.string();
    if (a.isBool())
        return a.boolean() == b.boolean();
    return true;
}

template <typename T> void Answered(const std::variant<T, service::bodies::BodyError>& r) {
    if (const auto* e = std::get_if<service::bodies::BodyError>(&r))
        FUZZ_CHECK(!e->message.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const service::json::Limits limits{4096, 8};
    const service::json::ReadResult r = service::json::Read(text, limits);
    if (r.ok()) {
        FUZZ_CHECK(size <= limits.maxBytes);
        FUZZ_CHECK(Depth(r.value) <= limits.maxDepth);
        std::string again;
        Write(r.value, again);
        const service::json::ReadResult back = service::json::Read(again, {1 << 20, 8});
        FUZZ_CHECK(back.ok());
        FUZZ_CHECK(Same(r.value, back.value));
    } else {
        FUZZ_CHECK(!r.error.empty());
        FUZZ_CHECK(r.at <= size);
        FUZZ_CHECK(size <= limits.maxBytes || r.at == 0);
    }
    Answered(service::bodies::ParseFields(text));
    Answered(service::bodies::ParseStep(text));
    Answered(service::bodies::ParsePreset(text));
    Answered(service::bodies::ParseCopy(text));
    Answered(service::bodies::ParseThreshold(text));
    Answered(service::bodies::ParseDeviceId(text));
    return 0;
}
