#pragma once

// The HTTP layer's rules on incoming requests, shared by the connection code and parseRequest.
// Beast types: include only from the HTTP layer's sources.

#include "Server/ServerOptions.h"

#include <boost/beast/http.hpp>

#include <optional>
#include <string>

namespace server::rules {

struct Rejection {
    int status;
    std::string message;
};

using HeaderParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

// Limits set before the header is read.
void configure(HeaderParser& parser, const ServerOptions& options);
// Checks a complete header: field count, framing, body size. On success `bodyLimit` is the most
// the route accepts.
[[nodiscard]] std::optional<Rejection> checkHeader(const HeaderParser& parser, const ServerOptions& options,
                                                   std::size_t& bodyLimit);
// What to answer for a read error; nullopt when the connection should just close (end, timeout).
[[nodiscard]] std::optional<Rejection> rejectionFor(const boost::beast::error_code& ec);

} // namespace server::rules
