#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace server {

// How one download of a stored object is answered, from its size, entity tag and stored type and
// the request's conditional and range fields: 200 whole, 206 one range, 304 not modified, 416 a
// range past the end. Several ranges or a malformed Range are answered whole, as HTTP allows.
struct DownloadPlan {
    int status = 200;
    std::int64_t offset = 0;
    std::int64_t length = 0; // bytes of the body (0 for 304 and 416)
    std::vector<std::pair<std::string, std::string>> headers;
};

struct DownloadRequest {
    std::string range;
    std::string ifNoneMatch;
    std::string ifRange;
};

[[nodiscard]] DownloadPlan planDownload(std::int64_t size, const std::string& entityTag,
                                        const std::string& storedType, const DownloadRequest& request);

// The type a stored object is served with: pictures and videos as stored; anything else (HTML, SVG,
// scripts) as application/octet-stream, so no upload runs as a page of the server's origin.
// `attachment` tells whether it must also be served with Content-Disposition: attachment.
[[nodiscard]] std::string servedContentType(const std::string& storedType, bool* attachment = nullptr);

} // namespace server
