#pragma once

#include "Server/HttpMessage.h"
#include "Server/ServerOptions.h"

#include <string>
#include <string_view>

namespace server {

// One request parsed from bytes with exactly the rules the server applies on a connection
// (limits, framing checks). For tests and the fuzzer; the server itself reads asynchronously.
struct ParsedRequest {
    enum class State { complete, incomplete, rejected };
    State state = State::incomplete;
    int status = 0; // the HTTP error when rejected
    std::string message;
    HttpRequest request;
};

[[nodiscard]] ParsedRequest parseRequest(std::string_view bytes, const ServerOptions& options);

} // namespace server
