#pragma once

#include "Cloud/Value.h"

#include <string>

// What both stores (SQLite and PostgreSQL) do to the values they keep.
namespace server::storevalues {

// Seconds since the epoch, as the stores keep times.
[[nodiscard]] double now();
// A document's fields from their stored JSON text (none when the text is not an object).
[[nodiscard]] cloud::Fields decodeFields(const std::string& text);
// The user a job is for: the payload's "uid" (empty for the server's own work).
[[nodiscard]] std::string ownerOf(const cloud::Value& payload);
// Rewrites every text in `value` that starts with `from` to start with `to`; true when one did.
bool rewritePrefix(cloud::Value& value, const std::string& from, const std::string& to);

} // namespace server::storevalues
