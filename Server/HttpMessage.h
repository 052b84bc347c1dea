#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace server {

class ObjectWriter;

// A request as the API sees it, after framing and limits were enforced by the HTTP layer.
struct HttpRequest {
    std::string method = {};
    std::string target = {};
    std::string authorization = {};
    std::string contentType = {};
    std::string body = {};
    // The peer's address (limits per client), and the fields of conditional and ranged downloads.
    std::string clientAddress = {};
    std::string range = {};
    std::string ifNoneMatch = {};
    std::string ifRange = {};
    // An upload's bytes, already written by the HTTP layer and waiting to be committed.
    std::shared_ptr<ObjectWriter> upload = {};
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

} // namespace server
