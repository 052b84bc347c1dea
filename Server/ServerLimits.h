#pragma once

#include "Cloud/Value.h"
#include "Server/ServerOptions.h"

#include <string>

namespace server {

// Sets the limit `name` of `options` (the member's name: "signUpsPerAddressPerHour", ...) from
// `value` (a number); false with the reason in `error` for an unknown name or an invalid value.
bool setLimit(ServerOptions& options, const std::string& name, const cloud::Value& value, std::string* error);
// The same for "NAME=VALUE" of the command line.
bool setLimit(ServerOptions& options, const std::string& assignment, std::string* error);

} // namespace server
