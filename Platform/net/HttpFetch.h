#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One blocking transfer with libcurl, for the downloaders' worker threads. Only http and https
// are followed (redirects included); bodies beyond `maximumBytes` are cut off as a failure.
struct HttpFetchOptions {
    std::uint64_t maximumBytes = 64ull << 20;
    long connectTimeoutSeconds = 15;
    long timeoutSeconds = 300;
};

struct HttpFetchResult {
    bool ok = false;
    long status = 0;
    std::string error; // why not ok
};

// Into memory.
HttpFetchResult httpFetch(const std::string& url, std::vector<std::uint8_t>& body,
                          const HttpFetchOptions& options = {});
// Into a file (created or truncated).
HttpFetchResult httpFetchToFile(const std::string& url, const std::filesystem::path& file,
                                const HttpFetchOptions& options = {});

} // namespace platform
