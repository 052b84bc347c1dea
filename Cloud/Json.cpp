/*
 * Converts between JSON text, nlohmann trees and the Value, Fields and DocumentSnapshot types.
 * Incoming text goes through a depth scan, then the parser, then a recursive conversion to Value;
 * outgoing data takes the reverse route through toJson. Failures on the reading side come back as
 * an empty optional, with a short message where an error pointer is given. The functions share no
 * state, so they can be called in any order.
 */
#include "Cloud/Json.h"

#include <cmath>
#include <limits>

namespace cloud::json {

// Counts open brackets outside string literals without checking that their kinds match, which is
// left to the parser. The scan stops at the first level past the limit: with limit 2, "[[[["
// returns 3, not 4.
int nestingDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

std::optional<nlohmann::json> parse(std::string_view text, std::string* error, int depthLimit) {
    // The depth is checked before parsing because fromJson later recurses once per level, and deep
    // input could exhaust the stack.
    if (nestingDepth(text, depthLimit) > depthLimit) {
        if (error) *error = "JSON nested too deep";
        return std::nullopt;
    }
    // The final false turns exceptions off, so bad input yields a discarded value.
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) {
        if (error) *error = "malformed JSON";
        return std::nullopt;
    }
    return json;
}

nlohmann::json toJson(const Value& value) {
    switch (value.type()) {
    case Value::Type::null:
        return nullptr;
    case Value::Type::boolean:
        return value.asBool();
    case Value::Type::integer:
        return value.asInteger();
    case Value::Type::real: {
        double d = value.asDouble();
        // JSON has no NaN or infinity, so these become null and do not survive a round trip.
        if (!std::isfinite(d)) return nullptr;
        return d;
    }
    case Value::Type::string:
        return value.asString();
    case Value::Type::list: {
        auto out = nlohmann::json::array();
        for (const auto& item : value.asList())
            out.push_back(toJson(item));
        return out;
    }
    case Value::Type::map:
        return fieldsToJson(value.asMap());
    }
    return nullptr;
}

Value fromJson(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return Value(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return Value(json.get<std::int64_t>());
    // The parser stores non-negative integers as unsigned, so a plain 5 arrives here and still
    // becomes a signed integer.
    case nlohmann::json::value_t::number_unsigned: {
        auto u = json.get<std::uint64_t>();
        // Beyond the 64-bit signed range the number can only be kept approximately.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Value(static_cast<double>(u));
        return Value(static_cast<std::int64_t>(u));
    }
    case nlohmann::json::value_t::number_float:
        return Value(json.get<double>());
    case nlohmann::json::value_t::string:
        return Value(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        Value::List list;
        list.reserve(json.size());
        for (const auto& item : json)
            list.push_back(fromJson(item));
        return Value(std::move(list));
    }
    case nlohmann::json::value_t::object: {
        Value::Map map;
        for (auto it = json.begin(); it != json.end(); ++it)
            map.emplace(it.key(), fromJson(it.value()));
        return Value(std::move(map));
    }
    default:
        return Value();
    }
}

nlohmann::json fieldsToJson(const Fields& fields) {
    auto out = nlohmann::json::object();
    for (const auto& [key, value] : fields)
        out[key] = toJson(value);
    return out;
}

// Anything but an object is refused, null included; an empty object gives empty fields.
std::optional<Fields> fieldsFromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    return fromJson(json).asMap();
}

std::optional<Value> parseValue(std::string_view text, std::string* error) {
    auto json = parse(text, error);
    if (!json) return std::nullopt;
    return fromJson(*json);
}

std::string dump(const Value& value) {
    return toJson(value).dump();
}

nlohmann::json documentToJson(const DocumentSnapshot& document) {
    return {
        {"id", document.id()}, {"path", document.path.string()}, {"fields", fieldsToJson(document.fields)}};
}

// A string "path" wins, and if it is invalid the call fails without trying "id". Otherwise the id
// is appended to the collection: "a" under "users" gives users/a.
std::optional<DocumentSnapshot> documentFromJson(const nlohmann::json& json, const Path* collection) {
    if (!json.is_object()) return std::nullopt;
    DocumentSnapshot document;
    auto path = json.find("path");
    if (path != json.end() && path->is_string()) {
        auto parsed = Path::parse(path->get<std::string>());
        if (!parsed || !parsed->isDocument()) return std::nullopt;
        document.path = *parsed;
    } else if (collection) {
        auto id = json.find("id");
        if (id == json.end() || !id->is_string()) return std::nullopt;
        auto child = collection->child(id->get<std::string>());
        if (!child) return std::nullopt;
        document.path = *child;
    } else {
        return std::nullopt;
    }
    auto fields = json.find("fields");
    // Absent fields are accepted, but a present non-object rejects the whole document.
    if (fields != json.end()) {
        auto parsed = fieldsFromJson(*fields);
        if (!parsed) return std::nullopt;
        document.fields = std::move(*parsed);
    }
    // Set for every document that parses, since documentToJson writes no such flag.
    document.exists = true;
    return document;
}

} // namespace cloud::json
