#pragma once

#include <string>
#include <utility>
#include <vector>

namespace server {

// A request as the API sees it, after framing and limits were enforced by the HTTP layer.
struct HttpRequest {
    std::string method;
    std::string target;
    std::string authorization;
    std::string contentType;
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

} // namespace server
