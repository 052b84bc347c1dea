/*
 * Applies the server's HTTP limits and framing checks, and parses one whole request from a byte
 * string with them. In the rules namespace, configure sets the limits before any byte is read,
 * checkHeader judges a finished header and picks the body limit for its route, and rejectionFor
 * turns a parser error into an HTTP status. parseRequest uses the first two in that order, first
 * on a header-only parser and then on a body parser made from it, and asks rejectionFor when
 * parsing fails.
 */
#include "Server/RequestParser.h"

#include "Server/Api.h"
#include "Server/HttpRules.h"

#include <boost/asio/buffer.hpp>

namespace server {

namespace rules {

namespace http = boost::beast::http;

void configure(HeaderParser& parser, const ServerOptions& options) {
    parser.header_limit(static_cast<std::uint32_t>(options.maxHeaderBytes));
    // The real limit is set once the route is known; this one only must not reject uploads early.
    parser.body_limit(std::max(options.maxUploadBody, options.maxJsonBody));
}

// Call it once the header is complete and before the body is read. bodyLimit is set only after the
// count and framing checks pass, so use it only when no Rejection comes back.
std::optional<Rejection> checkHeader(const HeaderParser& parser, const ServerOptions& options,
                                     std::size_t& bodyLimit) {
    const auto& request = parser.get();
    std::size_t count = 0, contentLengths = 0, transferEncodings = 0;
    for (const auto& field : request) {
        ++count;
        if (field.name() == http::field::content_length) ++contentLengths;
        if (field.name() == http::field::transfer_encoding) ++transferEncodings;
    }
    if (count > options.maxHeaderCount) return Rejection{431, "too many header fields"};
    // Two framings at once is how requests get smuggled past proxies: refuse, do not guess.
    if (contentLengths > 1 || transferEncodings > 1 || (contentLengths && transferEncodings))
        return Rejection{400, "ambiguous message framing"};
    if (transferEncodings && !boost::beast::iequals(request[http::field::transfer_encoding], "chunked"))
        return Rejection{400, "unsupported transfer coding"};
    bodyLimit = Api::isUpload(std::string(request.method_string()), std::string(request.target()))
                    ? options.maxUploadBody
                    : options.maxJsonBody;
    // Refuses on the declared length before the body is read. A chunked request declares none, so
    // its limit takes effect only while the body is parsed.
    if (auto length = parser.content_length(); length && *length > bodyLimit)
        return Rejection{413, "body too large"};
    return std::nullopt;
}

std::optional<Rejection> rejectionFor(const boost::beast::error_code& ec) {
    namespace net = boost::asio;
    // There is nobody left to answer. end_of_stream has to be caught here because it shares the
    // category that becomes a 400 below.
    if (ec == http::error::end_of_stream || ec == net::error::eof || ec == boost::beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset)
        return std::nullopt;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
        return Rejection{431, "request header too large"};
    if (ec == http::error::body_limit) return Rejection{413, "body too large"};
    if (ec.category() == http::make_error_code(http::error::end_of_stream).category())
        return Rejection{400, "malformed request"};
    return std::nullopt;
}

} // namespace rules

ParsedRequest parseRequest(std::string_view bytes, const ServerOptions& options) {
    namespace http = boost::beast::http;
    ParsedRequest out;
    auto reject = [&](const rules::Rejection& r) {
        out.state = ParsedRequest::State::rejected;
        out.status = r.status;
        out.message = r.message;
        return out;
    };
    // need_more leaves the state at its default, incomplete. An error for which rejectionFor has
    // no answer still becomes a 400 here.
    auto fail = [&](const boost::beast::error_code& ec) {
        if (ec == http::error::need_more) return out;
        if (auto r = rules::rejectionFor(ec)) return reject(*r);
        return reject({400, ec.message()});
    };

    rules::HeaderParser header;
    rules::configure(header, options);
    // Stops the parser at the end of the header, so no body byte is consumed before checkHeader
    // has chosen the limit and the parser can still be turned into a body parser.
    header.eager(false);
    boost::beast::error_code ec;
    std::size_t used = 0;
    // Header first, as the connection does; the parser takes what it needs of the bytes.
    while (!header.is_header_done()) {
        std::size_t n = header.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
        used += n;
        if (ec) return fail(ec);
        if (n == 0) return out;
    }
    std::size_t limit = 0;
    if (auto r = rules::checkHeader(header, options, limit)) return reject(*r);
    http::request_parser<http::string_body> body(std::move(header));
    body.body_limit(limit);
    body.eager(true);
    while (!body.is_done()) {
        std::size_t n = body.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
        used += n;
        if (ec) return fail(ec);
        if (n == 0) {
            // Reading to the end of the stream is how an unframed response ends, never a request.
            return out;
        }
    }
    const auto& message = body.get();
    out.state = ParsedRequest::State::complete;
    out.request = HttpRequest{std::string(message.method_string()), std::string(message.target()),
                              std::string(message[http::field::authorization]),
                              std::string(message[http::field::content_type]), message.body()};
    // Bytes after the first complete request are ignored.
    return out;
}

} // namespace server
