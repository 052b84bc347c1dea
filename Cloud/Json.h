#pragma once

#include "Cloud/DocumentSnapshot.h"
#include "Cloud/Value.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// The one JSON mapping of document values, shared by the client and lumo-server: a number
// without fraction or exponent is an integer, any other number a double.
namespace cloud::json {

// Deeper input is refused before nlohmann sees it: its copy and dump() recurse, and very deep
// nesting crashes them.
inline constexpr int maxDepth = 64;

// Parses `text` as one JSON value, refusing nesting deeper than `depthLimit`. nullopt with the
// reason in `error` when given.
[[nodiscard]] std::optional<nlohmann::json> parse(std::string_view text, std::string* error = nullptr,
                                                  int depthLimit = maxDepth);
// The nesting depth of `text` (brackets outside strings); stops counting past `limit`.
[[nodiscard]] int nestingDepth(std::string_view text, int limit = maxDepth + 1);

[[nodiscard]] nlohmann::json toJson(const Value& value);
[[nodiscard]] Value fromJson(const nlohmann::json& json);
[[nodiscard]] nlohmann::json fieldsToJson(const Fields& fields);
// A JSON object as fields; nullopt when `json` is not an object.
[[nodiscard]] std::optional<Fields> fieldsFromJson(const nlohmann::json& json);

// Parses text straight into a Value (depth-bounded).
[[nodiscard]] std::optional<Value> parseValue(std::string_view text, std::string* error = nullptr);
// Compact JSON text of a value. Non-finite doubles become null (JSON has no NaN).
[[nodiscard]] std::string dump(const Value& value);

// {"id","path","fields"}: one document as the server sends it in snapshots and query answers.
[[nodiscard]] nlohmann::json documentToJson(const DocumentSnapshot& document);
// Reads a document object; `path` is required unless `collection` is given (then `id` suffices).
[[nodiscard]] std::optional<DocumentSnapshot> documentFromJson(const nlohmann::json& json,
                                                               const Path* collection = nullptr);

} // namespace cloud::json
