/*
 * Performs one blocking HTTP transfer with libcurl into memory or a file. Both entry points set up
 * a Sink and pass it to perform(), which configures curl and gets the body through write() in
 * pieces. The body arrives before the status is judged, so after a failure the vector or file may
 * hold a partial body or an error page; callers must look at `ok` first.
 */
#include "Platform/net/HttpFetch.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

void globalInit() {
    // Worker threads may arrive here together, and curl's global setup must be done before the
    // first handle is made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::vector<std::uint8_t>* memory = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t written = 0;
    std::uint64_t limit = 0;
    bool tooLarge = false;
};

size_t write(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t bytes = size * count;
    // The piece that would cross the limit is dropped whole: with a limit of 100 and 90 written,
    // 20 more bytes are refused, while 10 are accepted.
    if (sink->written + bytes > sink->limit) {
        sink->tooLarge = true;
        return 0; // makes curl stop with a write error
    }
    sink->written += bytes;
    if (sink->memory) {
        sink->memory->insert(sink->memory->end(), data, data + bytes);
        return bytes;
    }
    return std::fwrite(data, 1, bytes, sink->file);
}

HttpFetchResult perform(const std::string& url, Sink& sink, const HttpFetchOptions& options) {
    globalInit();
    HttpFetchResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "could not start a transfer";
        return result;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for timeouts, which do not mix with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // Refuses early when the server announces the size; write() catches bodies whose size is not
    // known ahead.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maximumBytes));
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    // Tested first, since a stop in write() would otherwise be reported as a plain write error.
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = "the file is larger than allowed";
    } else if (code != CURLE_OK) {
        result.error = errorText[0] ? errorText : curl_easy_strerror(code);
    } else if (result.status < 200 || result.status >= 300) {
        result.error = "the server answered with status " + std::to_string(result.status);
    } else {
        result.ok = true;
    }
    return result;
}

} // namespace

HttpFetchResult httpFetch(const std::string& url, std::vector<std::uint8_t>& body,
                          const HttpFetchOptions& options) {
    body.clear();
    Sink sink;
    sink.memory = &body;
    sink.limit = options.maximumBytes;
    return perform(url, sink, options);
}

HttpFetchResult httpFetchToFile(const std::string& url, const std::filesystem::path& file,
                                const HttpFetchOptions& options) {
    Sink sink;
    sink.file = std::fopen(file.c_str(), "wb");
    sink.limit = options.maximumBytes;
    if (!sink.file) return {false, 0, "cannot write " + file.string()};
    auto result = perform(url, sink, options);
    // fclose() comes first in the condition so the file is closed in either case. It also flushes,
    // so a full disk may show only here; an earlier error is kept.
    if (std::fclose(sink.file) != 0 && result.ok)
        result = {false, result.status, "cannot write " + file.string()};
    return result;
}

} // namespace platform
