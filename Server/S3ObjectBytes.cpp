/*
 * Keeps object versions in an S3 bucket through libcurl, one key for each path and generation.
 * Public calls build a Request; Impl::send signs it, retries it and returns an Answer, and expect
 * or fail turns unwanted statuses into exceptions. The writer gathers bytes into parts and must be
 * finished before it is published; the reader fetches ranges with read-ahead. Both share the Impl,
 * whose mutex guards the pool of idle curl handles. What failures leave behind is collected by
 * sweep, which asks its caller which generations are current.
 */
#include "Server/S3ObjectBytes.h"

#include "Cloud/Path.h"
#include "Server/Crypto.h"
#include "Server/Store.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace server {

namespace {

// S3 takes no smaller part in a multipart upload, except as the last one. Both the spec parser and
// the constructor hold partSize to this floor of 5242880 bytes, so a full buffer is big enough to
// be a part.
constexpr std::size_t minimumPartSize = 5 * 1024 * 1024;
// Bodies of answers kept in memory (listings, errors): a page of 1000 keys is far below this.
constexpr std::size_t maximumAnswerBody = 8 * 1024 * 1024;
// Tries of one request (100 ms, then 400 ms between them).
constexpr int sendAttempts = 3;
// Idle easy handles kept for their connections.
constexpr std::size_t idleHandles = 8;
// Object versions live below this prefix, and sweep lists nothing else. Path a/b.txt with
// generation 7 becomes objects/a/b.txt@7 (see keyFor).
constexpr const char* objectsPrefix = "objects/";
// Lies outside objectsPrefix, so sweep, remove and removePrefix do not list it; destroyBucket
// does.
constexpr const char* downloadKeyName = ".lumo/download-key";
constexpr char generationSeparator = '@';

// Percent-encoding as signature v4 wants it: everything but A-Z a-z 0-9 - _ . ~ (and '/' in keys).
std::string encode(std::string_view text, bool keepSlash) {
    // Upper-case digits, because the signed form of an escape uses them; hex below gives the
    // lower-case ones a signature needs. A space becomes %20, and '/' becomes %2F unless keepSlash
    // is set.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || (keepSlash && c == '/')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A query string sorted by name and percent-encoded, exactly as curl must sign it.
std::string canonicalQuery(std::vector<std::pair<std::string, std::string>> parameters) {
    // Sorts the raw names in byte order, so callers may list parameters in any order. An empty
    // value still gets its '=': the pair "uploads" and "" becomes uploads=.
    std::sort(parameters.begin(), parameters.end());
    std::string out;
    for (const auto& [name, value] : parameters) {
        if (!out.empty()) out += '&';
        out += encode(name, false) + "=" + encode(value, false);
    }
    return out;
}

// Decodes the five named entities and numeric references in a single pass, so &amp;lt; gives &lt;
// and is not decoded again. Unknown entities are copied as they stand, and an '&' with no ';'
// after it makes the rest of the text be copied unchanged.
std::string xmlUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        auto end = text.find(';', i);
        if (end == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        auto entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (!entity.empty() && entity[0] == '#') {
            unsigned code = 0;
            bool hexCode = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            auto digits = entity.substr(hexCode ? 2 : 1);
            std::from_chars(digits.data(), digits.data() + digits.size(), code, hexCode ? 16 : 10);
            // UTF-8 of the code point.
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                // Three-byte form, for example &#x20AC;: 0x20AC >> 12 is 2, giving E2; the middle
                // six bits are 2, giving 82; the low six are 2C, giving AC.
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (code >> 18));
                out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
        } else {
            out += text.substr(i, end - i + 1);
        }
        // Lands on the ';', which the loop's ++i then steps over.
        i = end;
    }
    return out;
}

// The text of every <tag>...</tag> in `xml`, in order (unescaped).
std::vector<std::string> xmlElements(std::string_view xml, const std::string& tag) {
    // A plain text search, not an XML parser: a tag is found only when written without attributes.
    // The '>' in the search text keeps Upload from matching UploadId. An element that is never
    // closed ends the search.
    std::vector<std::string> out;
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    std::size_t at = 0;
    while ((at = xml.find(open, at)) != std::string_view::npos) {
        auto start = at + open.size();
        auto end = xml.find(close, start);
        if (end == std::string_view::npos) break;
        out.push_back(xmlUnescape(xml.substr(start, end - start)));
        at = end + close.size();
    }
    return out;
}

// Gives the first match, or an empty string when there is none, so callers cannot tell a missing
// element from an empty one.
std::string xmlElement(std::string_view xml, const std::string& tag) {
    auto all = xmlElements(xml, tag);
    return all.empty() ? std::string() : all.front();
}

// Raw blocks <tag>...</tag> (not unescaped), for elements that hold several fields.
std::vector<std::string_view> xmlBlocks(std::string_view xml, const std::string& tag) {
    // The views point into xml, so the answer body they were cut from must outlive them. Blocks
    // stay escaped because xmlElement unescapes each field later; doing it here as well would
    // decode twice.
    std::vector<std::string_view> out;
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    std::size_t at = 0;
    while ((at = xml.find(open, at)) != std::string_view::npos) {
        auto end = xml.find(close, at);
        if (end == std::string_view::npos) break;
        out.push_back(xml.substr(at + open.size(), end - at - open.size()));
        at = end + close.size();
    }
    return out;
}

// "2026-12-15T02:01:12.166Z" as seconds since the epoch; 0 when unreadable.
std::time_t parseTime(const std::string& text) {
    std::tm tm{};
    // Reads six numbers and ignores the fraction and the zone letter after the seconds.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6)
        return 0;
    // tm counts years from 1900 and months from 0, so year 2026 and month 12 are stored as 126 and
    // 11. timegm then reads the fields as UTC, whatever the local time zone is.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return ::timegm(&tm);
}

// HMAC-SHA256 as 32 raw bytes, not hex, since presignedURL feeds each result in as the next key.
std::string hmac(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length);
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The Host a client sends for `endpoint`: the port only when it is not the scheme's own.
std::string hostOf(const std::string& endpoint) {
    bool https = endpoint.rfind("https://", 0) == 0;
    std::string host = endpoint.substr(endpoint.find("://") + 3);
    host = host.substr(0, host.find('/'));
    if ((https && host.ends_with(":443")) || (!https && host.ends_with(":80"))) host.resize(host.rfind(':'));
    return host;
}

// curl's global setup has to run before handles are made; call_once lets several threads arrive
// here together and run it a single time.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One reply from the storage. code() picks the error name out of the XML body and is empty when
// there is none, as after a HEAD.
struct Answer {
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
    std::size_t received = 0;                   // bytes written to the caller's buffer
    std::string code() const { return xmlElement(body, "Code"); }
};

enum class Method { get, head, put, post, del };

const char* methodName(Method method) {
    switch (method) {
    case Method::get:
        return "GET";
    case Method::head:
        return "HEAD";
    case Method::put:
        return "PUT";
    case Method::post:
        return "POST";
    case Method::del:
        return "DELETE";
    }
    return "?";
}

// body and out are not owned: what they refer to must stay alive and unchanged until send returns,
// retries included.
struct Request {
    explicit Request(Method m, std::string k = {}, std::string q = {})
        : method(m), key(std::move(k)), query(std::move(q)) {}
    Method method;
    std::string key;   // empty for the bucket itself
    std::string query; // canonical (see canonicalQuery)
    std::vector<std::string> headers;
    std::string_view body; // PUT and POST
    std::string range;     // "first-last"
    char* out = nullptr;   // GET into the caller's buffer (up to outSize), else into Answer::body
    std::size_t outSize = 0;
};

// State of one attempt, handed to the curl callbacks. sendOnce makes a fresh one, so a retry reads
// the request body and fills the caller's buffer from the start again.
struct Transfer {
    Answer* answer;
    const Request* request;
    CURL* curl;
    std::size_t readAt;
};

// Returning less than n tells curl to fail the transfer, which is how both size limits below cut
// an answer short.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // Only a successful answer goes to the caller's buffer. An error answer falls through to body,
    // where failure can read its code.
    if (t.request->out && status >= 200 && status < 300) {
        std::size_t room = t.request->outSize - t.answer->received;
        if (n > room) return 0; // more than asked: abort
        std::memcpy(t.request->out + t.answer->received, data, n);
        t.answer->received += n;
        return n;
    }
    if (t.answer->body.size() + n > maximumAnswerBody) return 0;
    t.answer->body.append(data, n);
    return n;
}

// Called once for each header line. Names are lower-cased because the lookups ask for etag and
// content-length that way, and a repeated header keeps its last value. An ETag keeps its quotes,
// and finish sends it back in that form.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t n = size * count;
    std::string_view line(data, n);
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        t.answer->headers[name] = std::string(value);
    } else if (line.rfind("HTTP/", 0) == 0) {
        t.answer->headers.clear(); // a new answer (after 100 Continue)
    }
    return n;
}

std::size_t onRead(char* out, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    // Hands over at most what is left; returning 0 at the end tells curl the body is complete.
    std::size_t n = std::min(size * count, t.request->body.size() - t.readAt);
    std::memcpy(out, t.request->body.data() + t.readAt, n);
    t.readAt += n;
    return n;
}

} // namespace

// The settings, the handle pool and the S3 calls used by the store, its readers and its writers.
// They hold it by shared_ptr, so a reader or writer may outlive the S3ObjectBytes that made it.
// The mutex guards idle alone; options and signature do not change after construction.
struct S3ObjectBytes::Impl {
    S3Options options;
    std::string signature; // "aws:amz:REGION:s3"
    std::mutex mutex;
    std::vector<CURL*> idle;

    explicit Impl(S3Options o) : options(std::move(o)), signature("aws:amz:" + options.region + ":s3") {}
    ~Impl() {
        for (CURL* curl : idle)
            curl_easy_cleanup(curl);
    }

    std::string where() const { return "S3 storage at " + options.endpoint; }

    std::string url(const Request& request) const {
        // Path-style address: the bucket is the first path segment, not part of the host name. The
        // query is added as it is, so it must already have been through canonicalQuery.
        std::string out = options.endpoint + "/" + encode(options.bucket, false);
        if (!request.key.empty()) out += "/" + encode(request.key, true);
        if (!request.query.empty()) out += "?" + request.query;
        return out;
    }

    // A handle leaves the pool while in use, so no two threads share one. The lock is released
    // before a new handle is made.
    CURL* take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* curl = idle.back();
                idle.pop_back();
                return curl;
            }
        }
        initCurlOnce();
        CURL* curl = curl_easy_init();
        if (!curl) throw std::runtime_error(where() + ": cannot start a request (curl)");
        return curl;
    }

    void give(CURL* curl) {
        // The reset drops the options of the last request, such as NOBODY or the range, but keeps
        // the live connections, which are what makes pooling worthwhile. Handles beyond
        // idleHandles are closed.
        curl_easy_reset(curl);
        std::lock_guard lock(mutex);
        if (idle.size() < idleHandles)
            idle.push_back(curl);
        else
            curl_easy_cleanup(curl);
    }

    // Sends a request, again a little later when the storage is busy or the connection broke
    // (every request here may be repeated: a repeated PUT or DELETE does the same again). Throws
    // (naming the endpoint, never the credentials) when it gets no answer.
    Answer send(const Request& request) {
        for (int attempt = 1;; ++attempt) {
            const bool last = attempt == sendAttempts;
            try {
                // The last attempt returns even a busy answer, so callers must check the status
                // themselves or go through expect.
                Answer answer = sendOnce(request);
                const bool busy = answer.status == 500 || answer.status == 502 || answer.status == 503 ||
                                  answer.status == 504;
                if (last || !busy) return answer;
            } catch (const std::runtime_error&) {
                if (last) throw;
            }
            // The shift gives 1 << 0 = 1 after the first attempt and 1 << 2 = 4 after the second.
            // The calling thread sleeps meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(100) * (1 << (2 * (attempt - 1))));
        }
    }

    // Runs one signed request on a pooled handle. It blocks until curl is done, which is why
    // transfer and the error buffer can live on this stack frame. An HTTP error status comes back
    // as an ordinary Answer, while a failed transfer throws.
    Answer sendOnce(const Request& request) {
        Answer answer;
        CURL* curl = take();
        Transfer transfer{&answer, &request, curl, 0};
        const std::string address = url(request);
        curl_slist* headers = nullptr;
        // The signature covers this marker instead of a hash of the body, so the data needs no
        // extra pass before it is sent.
        headers = curl_slist_append(headers, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
        // No "Expect:" to turn 100-continue off: curl would sign it, and radosgw refuses the signature.
        for (const auto& header : request.headers)
            headers = curl_slist_append(headers, header.c_str());
        char error[CURL_ERROR_SIZE] = {0};

        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, signature.c_str());
        curl_easy_setopt(curl, CURLOPT_USERNAME, options.accessKey.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, options.secretKey.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // Keeps curl from using signals for its timeouts, which do not go well with several
        // threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.requestTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        switch (request.method) {
        case Method::get:
            break;
        case Method::head:
            // Without this curl would wait for the body whose length a HEAD answer announces but
            // never sends.
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            break;
        case Method::del:
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
        case Method::put:
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, onRead);
            curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            break;
        case Method::post:
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // curl keeps this pointer and does not copy the bytes. The explicit size below means
            // they need no ending NUL.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            break;
        }
        if (!request.range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, request.range.c_str());

        CURLcode result = curl_easy_perform(curl);
        // The status must be read before give, which resets the handle and lets another thread
        // take it.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        curl_slist_free_all(headers);
        give(curl);
        if (result != CURLE_OK) {
            // The error buffer, when curl has filled it, says more than the general text for the
            // result code.
            std::string reason = error[0] ? error : curl_easy_strerror(result);
            throw std::runtime_error(where() + " cannot be reached (" + methodName(request.method) + " " +
                                     describeKey(request.key) + "): " + reason);
        }
        return answer;
    }

    std::string describeKey(const std::string& key) const {
        return options.bucket + (key.empty() ? std::string() : "/" + key);
    }

    // The message for an answer that is not what was wanted.
    std::string failure(const Request& request, const Answer& answer) const {
        std::string code = answer.code();
        // A 403 without a code counts as refused credentials too, since the answer to a HEAD has
        // no body to name the cause. Other codes, such as AccessDenied, get the general message
        // below.
        if (answer.status == 403 &&
            (code == "SignatureDoesNotMatch" || code == "InvalidAccessKeyId" || code.empty()))
            return where() + " refused our credentials (" + (code.empty() ? "403" : code) + ")";
        return where() + ": " + methodName(request.method) + " " + describeKey(request.key) + " answered " +
               std::to_string(answer.status) + (code.empty() ? std::string() : " (" + code + ")");
    }

    // Never returns, so functions that must give a value, such as the reader's fetch, can end with
    // it. A full quota has its own exception type, which lets callers tell it from other failures.
    [[noreturn]] void fail(const Request& request, const Answer& answer) const {
        if (answer.code() == "QuotaExceeded") throw StorageFull(failure(request, answer));
        throw std::runtime_error(failure(request, answer));
    }

    // Sends and then checks the status: only a wanted one comes back, and the rest end in fail.
    Answer expect(const Request& request, std::initializer_list<long> wanted) {
        Answer answer = send(request);
        if (std::find(wanted.begin(), wanted.end(), answer.status) == wanted.end()) fail(request, answer);
        return answer;
    }

    // 404 is accepted because the aim is that the key is gone. That also lets send repeat a delete
    // whose first answer was lost.
    void deleteKey(const std::string& key) { expect(Request(Method::del, key), {200, 204, 404}); }

    void abortUpload(const std::string& key, const std::string& uploadId) {
        expect(Request(Method::del, key, canonicalQuery({{"uploadId", uploadId}})), {200, 204, 404});
    }

    // One row of either listing: modified is the last change for an object and the start for an
    // unfinished upload.
    struct Listed {
        std::string key;
        std::time_t modified = 0;
        std::string uploadId; // for unfinished uploads
    };

    // Collects all pages before returning; each answer brings one page and the token for the next.
    // The test for an empty token matters because going on without one would fetch the first page
    // again.
    std::vector<Listed> list(const std::string& prefix) {
        std::vector<Listed> out;
        std::string token;
        for (;;) {
            std::vector<std::pair<std::string, std::string>> query{{"list-type", "2"}, {"prefix", prefix}};
            if (!token.empty()) query.emplace_back("continuation-token", token);
            Answer answer = expect(Request(Method::get, "", canonicalQuery(query)), {200});
            for (auto block : xmlBlocks(answer.body, "Contents"))
                out.push_back({xmlElement(block, "Key"), parseTime(xmlElement(block, "LastModified")), ""});
            token = xmlElement(answer.body, "NextContinuationToken");
            if (xmlElement(answer.body, "IsTruncated") != "true" || token.empty()) break;
        }
        return out;
    }

    // Pages like list, but the place to go on from is a pair of markers: one key can have several
    // unfinished uploads, so the id marker says where within the key to continue.
    std::vector<Listed> uploads(const std::string& prefix) {
        std::vector<Listed> out;
        std::string keyMarker, idMarker;
        for (;;) {
            std::vector<std::pair<std::string, std::string>> query{{"prefix", prefix}, {"uploads", ""}};
            if (!keyMarker.empty()) query.emplace_back("key-marker", keyMarker);
            if (!idMarker.empty()) query.emplace_back("upload-id-marker", idMarker);
            Answer answer = expect(Request(Method::get, "", canonicalQuery(query)), {200});
            for (auto block : xmlBlocks(answer.body, "Upload"))
                out.push_back({xmlElement(block, "Key"), parseTime(xmlElement(block, "Initiated")),
                               xmlElement(block, "UploadId")});
            keyMarker = xmlElement(answer.body, "NextKeyMarker");
            idMarker = xmlElement(answer.body, "NextUploadIdMarker");
            if (xmlElement(answer.body, "IsTruncated") != "true" || (keyMarker.empty() && idMarker.empty()))
                break;
        }
        return out;
    }

    // A cheap request that tells whether the bucket is there and the credentials are taken.
    Answer probe() {
        // Uses send rather than expect because the constructor has to see a 404 to know that it
        // must create the bucket. max-keys=0 asks for no entries.
        return send(Request(Method::get, "", canonicalQuery({{"list-type", "2"}, {"max-keys", "0"}})));
    }
};

namespace {

// Reads one stored version through ranged GETs, with a single read-ahead buffer. read changes that
// buffer without a lock, so use a reader from one thread at a time.
class S3ObjectReader final : public ObjectReader {
  public:
    S3ObjectReader(std::shared_ptr<S3ObjectBytes::Impl> impl, std::string key, std::int64_t size)
        : impl_(std::move(impl)), key_(std::move(key)), size_(size) {}

    std::int64_t size() const override { return size_; }

    // May return fewer bytes than asked before the end of the object, so callers must loop. With
    // 4096 bytes buffered from offset 0, a read of 200 at 4000 returns the 96 that are left, and
    // the next read at 4096 fetches again.
    std::size_t read(std::int64_t offset, char* out, std::size_t length) override {
        if (offset < 0 || offset >= size_ || length == 0) return 0;
        length = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(length), size_ - offset));
        // From what the last ranged GET brought.
        if (offset >= bufferOffset_ && offset < bufferOffset_ + static_cast<std::int64_t>(buffer_.size())) {
            auto from = static_cast<std::size_t>(offset - bufferOffset_);
            std::size_t n = std::min(length, buffer_.size() - from);
            std::memcpy(out, buffer_.data() + from, n);
            return n;
        }
        // Large reads go straight into the caller's memory and leave the buffer as it was. Smaller
        // ones fetch readAhead bytes, so a run of small reads in order shares one request.
        if (length >= impl_->options.readAhead) return fetch(offset, out, length);
        // Cut at the end of the object: with 1000 bytes left, a read-ahead of 4096 asks for 1000.
        auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(impl_->options.readAhead), size_ - offset));
        buffer_.resize(want);
        std::size_t got = fetch(offset, buffer_.data(), want);
        buffer_.resize(got);
        bufferOffset_ = offset;
        std::size_t n = std::min(length, got);
        std::memcpy(out, buffer_.data(), n);
        return n;
    }

  private:
    std::size_t fetch(std::int64_t offset, char* out, std::size_t length) {
        Request request{Method::get, key_};
        // HTTP ranges include both ends, so 50 bytes from offset 100 are 100-149. length must not
        // be 0: read returns early for that, and the constructor of S3ObjectBytes refuses a
        // readAhead of 0.
        request.range =
            std::to_string(offset) + "-" + std::to_string(offset + static_cast<std::int64_t>(length) - 1);
        request.out = out;
        request.outSize = length;
        Answer answer = impl_->send(request);
        if (answer.status == 206) return answer.received;
        // A server that ignores ranges answers 200 with everything: refused above (too many bytes)
        // unless it was all we asked for.
        if (answer.status == 200 && offset == 0) return answer.received;
        impl_->fail(request, answer);
    }

    std::shared_ptr<S3ObjectBytes::Impl> impl_;
    std::string key_;
    std::int64_t size_;
    std::string buffer_;
    std::int64_t bufferOffset_ = 0;
};

// Writes one version. Bytes gather in buffer_ until a part is full, and the first full part opens
// a multipart upload. The order is write, finish, publish; a writer dropped before publish tries
// to take back what it stored. After a failed upload step, write and finish throw.
class S3ObjectWriter final : public ObjectBytesWriter {
  public:
    S3ObjectWriter(std::shared_ptr<S3ObjectBytes::Impl> impl, std::string path, std::string generation)
        : impl_(std::move(impl)), path_(std::move(path)), generation_(std::move(generation)),
          key_(S3ObjectBytes::keyFor(path_, generation_)) {}

    ~S3ObjectWriter() override {
        // Nothing of an unpublished version stays: best effort (the sweep removes what a failure
        // here leaves).
        try {
            // A set uploadId_ means the parts were not joined, so the upload is aborted; otherwise
            // a finished but unpublished object is deleted. Exceptions stop here because one
            // leaving a destructor would end the program.
            if (!uploadId_.empty())
                impl_->abortUpload(key_, uploadId_);
            else if (finished_ && !published_)
                impl_->deleteKey(key_);
        } catch (const std::exception&) {
        }
    }

    void write(const char* data, std::size_t size) override {
        if (finished_ || failed_) throw std::runtime_error("the object is already finished");
        written_ += static_cast<std::int64_t>(size);
        const std::size_t partSize = impl_->options.partSize;
        while (size > 0) {
            // Fills the buffer to exactly partSize and no further. With parts of 5 MiB, a single
            // write of 12 MiB sends two parts and leaves 2 MiB for finish.
            std::size_t n = std::min(size, partSize - buffer_.size());
            buffer_.append(data, n);
            data += n;
            size -= n;
            if (buffer_.size() == partSize) guarded([&] { sendPart(); });
        }
    }

    std::int64_t written() const override { return written_; }

    void finish() override {
        if (finished_ || failed_) throw std::runtime_error("cannot write object " + path_);
        guarded([&] {
            // No part was sent, so the object is smaller than one part, perhaps empty, and a
            // single PUT is enough.
            if (uploadId_.empty()) {
                Request request{Method::put, key_};
                request.body = buffer_;
                impl_->expect(request, {200});
            } else {
                // The rest goes out as the last part, the one that may be short. When the data
                // ended right on a part boundary the buffer is empty and nothing more is sent.
                if (!buffer_.empty() || parts_.empty()) sendPart();
                std::string xml = "<CompleteMultipartUpload>";
                // Part numbers start at 1 while parts_ starts at 0, and they must match the
                // numbers sendPart used.
                for (std::size_t i = 0; i < parts_.size(); ++i)
                    xml += "<Part><PartNumber>" + std::to_string(i + 1) + "</PartNumber><ETag>" + parts_[i] +
                           "</ETag></Part>";
                xml += "</CompleteMultipartUpload>";
                Request request{Method::post, key_, canonicalQuery({{"uploadId", uploadId_}})};
                request.headers = {"Content-Type: application/xml"};
                request.body = xml;
                // The answer may be 200 with an error in its body.
                Answer answer = impl_->send(request);
                if (answer.status != 200 || answer.body.find("<Error>") != std::string::npos)
                    impl_->fail(request, answer);
                // A completed upload can no longer be aborted. With the id cleared, the destructor
                // of an unpublished writer deletes the key instead.
                uploadId_.clear();
            }
        });
        buffer_.clear();
        buffer_.shrink_to_fit();
        finished_ = true;
    }

    // Keeps the new version and then removes the one it replaces; a failed removal is not
    // reported. The comparison of generations prevents deleting the object just written when both
    // are the same.
    void publish(const std::optional<std::string>& previousGeneration) override {
        if (!finished_) throw std::runtime_error("cannot write object " + path_);
        published_ = true;
        if (previousGeneration && *previousGeneration != generation_) {
            try {
                impl_->deleteKey(S3ObjectBytes::keyFor(path_, *previousGeneration));
            } catch (const std::exception&) {
                // Left for the sweep.
            }
        }
    }

  private:
    // Runs `step`; on failure the upload is aborted and the writer is done.
    template <typename Step> void guarded(Step step) {
        try {
            step();
        } catch (...) {
            failed_ = true;
            buffer_.clear();
            buffer_.shrink_to_fit();
            // Aborting frees the parts already stored. If that fails too, uploadId_ stays set and
            // the destructor tries once more. The caller gets the first error, not the one from
            // the abort.
            if (!uploadId_.empty()) {
                try {
                    impl_->abortUpload(key_, uploadId_);
                    uploadId_.clear();
                } catch (const std::exception&) {
                }
            }
            throw;
        }
    }

    // Sends the buffer as the next part, opening the upload first if there is none. The buffer is
    // cleared only after the storage has answered with the part's ETag, which finish needs to join
    // the parts. Call it through guarded, so that a failure closes the writer.
    void sendPart() {
        if (uploadId_.empty()) {
            Request start{Method::post, key_, canonicalQuery({{"uploads", ""}})};
            Answer answer = impl_->expect(start, {200});
            uploadId_ = xmlElement(answer.body, "UploadId");
            if (uploadId_.empty()) impl_->fail(start, answer);
        }
        Request request{
            Method::put, key_,
            canonicalQuery({{"partNumber", std::to_string(parts_.size() + 1)}, {"uploadId", uploadId_}})};
        request.body = buffer_;
        Answer answer = impl_->expect(request, {200});
        auto etag = answer.headers.find("etag");
        if (etag == answer.headers.end()) impl_->fail(request, answer);
        parts_.push_back(etag->second);
        buffer_.clear();
    }

    std::shared_ptr<S3ObjectBytes::Impl> impl_;
    // key_ is built from the other two in the constructor, and members are initialised in the
    // order they are declared, so it must come after them.
    std::string path_, generation_, key_;
    std::string buffer_;
    std::string uploadId_;
    std::vector<std::string> parts_; // entity tags, part i + 1 at i
    std::int64_t written_ = 0;
    bool finished_ = false, published_ = false, failed_ = false;
};

// An unset variable and an empty one look the same to callers.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The whole text must be digits: 4096 is read, while 5M, -1, an empty text or a number too large
// for size_t gives nullopt.
std::optional<std::size_t> byteCount(const std::string& text) {
    std::size_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Decodes an escape only when both hex digits are there: a%2Fb gives a/b, while a stray
        // '%' is copied as it is. A '+' stays a '+' and does not become a space.
        if (text[i] == '%' && i + 2 < text.size() + 0 &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Besides length and characters, the first and last character must be a letter or digit, so -ab
// and ab. are refused.
bool validBucket(const std::string& bucket) {
    if (bucket.size() < 3 || bucket.size() > 63) return false;
    for (char c : bucket)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
              c == '-' || c == '.'))
            return false;
    return std::isalnum(static_cast<unsigned char>(bucket.front())) &&
           std::isalnum(static_cast<unsigned char>(bucket.back()));
}

} // namespace

S3Options parseS3Spec(const std::string& spec, const std::map<std::string, std::string>& settings) {
    const std::string scheme = "s3://";
    if (spec.rfind(scheme, 0) != 0) throw std::invalid_argument("object storage spec must start with s3://");
    S3Options options;
    std::string_view rest(spec);
    rest.remove_prefix(scheme.size());
    auto question = rest.find('?');
    options.bucket = std::string(rest.substr(0, question));
    if (!options.bucket.empty() && options.bucket.back() == '/') options.bucket.pop_back();
    if (!validBucket(options.bucket))
        throw std::invalid_argument("s3://" + options.bucket +
                                    ": a bucket name is 3 to 63 lower-case letters, digits, '-' and '.'");
    // The spec's own keys win over the settings given beside it.
    std::map<std::string, std::string> values = settings;
    std::string_view query =
        question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
    // Items are split at '&' and '=' before they are decoded, so a value holding '&' must be
    // written with %26. A key given twice keeps its last value, and one without '=' gets an empty
    // value.
    while (!query.empty()) {
        auto amp = query.find('&');
        auto item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty()) continue;
        auto equals = item.find('=');
        values[decode(item.substr(0, equals))] =
            equals == std::string_view::npos ? std::string() : decode(item.substr(equals + 1));
    }
    std::string region;
    for (auto [name, value] : values) {
        auto size = [&](std::size_t minimum) {
            auto bytes = byteCount(value);
            if (!bytes || *bytes < minimum)
                throw std::invalid_argument("s3 spec: " + name + " must be a number of bytes of at least " +
                                            std::to_string(minimum));
            return *bytes;
        };
        if (name == "endpoint") {
            // Slashes at the end must go because url and presignedURL put their own after the
            // endpoint.
            while (!value.empty() && value.back() == '/')
                value.pop_back();
            if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0)
                throw std::invalid_argument(
                    "s3 spec: endpoint must be an http:// or https:// address, not \"" + value + "\"");
            options.endpoint = value;
        } else if (name == "region") {
            region = value;
        } else if (name == "access-key") {
            options.accessKey = value;
        } else if (name == "secret-key") {
            options.secretKey = value;
        } else if (name == "part-size") {
            options.partSize = size(minimumPartSize);
        } else if (name == "read-ahead") {
            options.readAhead = size(4096);
        } else if (name == "presign") {
            auto seconds = byteCount(value);
            // Signature v4 allows at most seven days: 7 * 24 * 3600 = 604800. A value of 0 turns
            // presigned links off.
            if (!seconds || *seconds > 7 * 24 * 3600)
                throw std::invalid_argument("s3 spec: presign must be a number of seconds up to 604800");
            options.presign = std::chrono::seconds(*seconds);
        } else {
            throw std::invalid_argument("s3 spec: unknown key \"" + name +
                                        "\" (known: endpoint, region, access-key, secret-key, part-size, "
                                        "read-ahead, presign)");
        }
    }
    if (options.endpoint.empty())
        throw std::invalid_argument("s3://" + options.bucket +
                                    " needs an endpoint (?endpoint=http://host:port)");
    // The environment fills in only what the spec and the settings left empty. With no region from
    // any of them, the default in S3Options stays.
    if (region.empty()) region = environment("AWS_REGION");
    if (region.empty()) region = environment("AWS_DEFAULT_REGION");
    if (!region.empty()) options.region = region;
    if (options.accessKey.empty()) options.accessKey = environment("AWS_ACCESS_KEY_ID");
    if (options.secretKey.empty()) options.secretKey = environment("AWS_SECRET_ACCESS_KEY");
    return options;
}

// Checks the options again, since they need not come from parseS3Spec, and then contacts the
// storage. Construction therefore blocks on the network, creates a missing bucket, and throws when
// the bucket cannot be used.
S3ObjectBytes::S3ObjectBytes(S3Options options) : impl_(std::make_shared<Impl>(std::move(options))) {
    const auto& o = impl_->options;
    if (!validBucket(o.bucket)) throw std::invalid_argument("invalid bucket name \"" + o.bucket + "\"");
    if (o.endpoint.empty()) throw std::invalid_argument("S3 storage needs an endpoint");
    if (o.accessKey.empty() || o.secretKey.empty())
        throw std::runtime_error("no credentials for " + impl_->where() +
                                 ": set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY");
    if (o.partSize < minimumPartSize)
        throw std::invalid_argument("S3 parts must be at least " + std::to_string(minimumPartSize) +
                                    " bytes");
    if (o.readAhead == 0) throw std::invalid_argument("S3 read-ahead must not be 0");
    Answer answer = impl_->probe();
    if (answer.status == 200) return;
    if (answer.status == 404 && answer.code() == "NoSuchBucket") {
        Request create{Method::put, ""};
        Answer created = impl_->send(create);
        // Another server may have created it just now.
        if (created.status == 200 || created.code() == "BucketAlreadyOwnedByYou") return;
        impl_->fail(create, created);
    }
    impl_->fail(Request(Method::get), answer);
}

S3ObjectBytes::~S3ObjectBytes() = default;

// sweep takes this format apart and remove uses its beginning as a prefix, so the three must
// change together.
std::string S3ObjectBytes::keyFor(const std::string& path, const std::string& generation) {
    return objectsPrefix + path + generationSeparator + generation;
}

std::string S3ObjectBytes::describe() const {
    return impl_->where() + ", bucket " + impl_->options.bucket;
}

// Sends no request yet. A bad path or an empty generation gives nullptr, while trouble with the
// storage shows up only in write or finish.
std::unique_ptr<ObjectBytesWriter> S3ObjectBytes::create(const std::string& path,
                                                         const std::string& generation, std::string* error) {
    if (!cloud::Path::parse(path, error) || generation.empty()) {
        if (error && error->empty()) *error = "cannot store an object at " + path;
        return nullptr;
    }
    return std::make_unique<S3ObjectWriter>(impl_, path, generation);
}

// Asks for the size with a HEAD before any data is read. nullptr means the version is not there;
// other trouble throws.
std::unique_ptr<ObjectReader> S3ObjectBytes::open(const std::string& path,
                                                  const std::string& generation) const {
    if (generation.empty()) return nullptr;
    Request request{Method::head, keyFor(path, generation)};
    Answer answer = impl_->send(request);
    if (answer.status == 404) return nullptr;
    if (answer.status != 200) impl_->fail(request, answer);
    auto length = answer.headers.find("content-length");
    std::int64_t size = 0;
    // The reader cuts its reads to this size, so an answer without a readable length is treated as
    // a failure instead of an empty object.
    if (length == answer.headers.end() ||
        std::from_chars(length->second.data(), length->second.data() + length->second.size(), size).ec !=
            std::errc())
        impl_->fail(request, answer);
    return std::make_unique<S3ObjectReader>(impl_, request.key, size);
}

void S3ObjectBytes::remove(const std::string& path, const std::string& generation) {
    // A given generation needs one DELETE and no listing. An empty one asks for the versions of
    // the path, which have to be found by prefix.
    if (!generation.empty()) return impl_->deleteKey(keyFor(path, generation));
    const std::string prefix = objectsPrefix + path + generationSeparator;
    // Skips longer paths that share the prefix: for path a, the prefix objects/a@ also matches
    // objects/a@b/c@1, and the later '/' gives that key away.
    for (const auto& listed : impl_->list(prefix))
        if (listed.key.find('/', prefix.size()) == std::string::npos) impl_->deleteKey(listed.key);
}

void S3ObjectBytes::removePrefix(const std::string& owner) {
    if (!cloud::Path::isValidSegment(owner)) return;
    // The ending '/' keeps owner a from matching the objects of owner ab.
    const std::string prefix = objectsPrefix + owner + "/";
    // A listing of objects does not show unfinished uploads, so they are fetched and aborted
    // separately.
    for (const auto& upload : impl_->uploads(prefix))
        impl_->abortUpload(upload.key, upload.uploadId);
    for (const auto& listed : impl_->list(prefix))
        impl_->deleteKey(listed.key);
}

std::size_t S3ObjectBytes::sweep(const IsCurrentObject& isCurrent, std::chrono::seconds minimumAge) {
    // Anything younger than minimumAge is left alone whatever isCurrent would say; with 3600
    // seconds, the last hour is untouched.
    const std::time_t before = std::time(nullptr) - static_cast<std::time_t>(minimumAge.count());
    const std::string prefix = objectsPrefix;
    std::size_t removed = 0;
    for (const auto& listed : impl_->list(prefix)) {
        if (listed.modified > before) continue;
        // Takes the last separator, as a path may hold one itself: objects/a@b/c@7 gives path
        // a@b/c and generation 7. Keys that do not split into a path and a generation are skipped,
        // not deleted.
        auto separator = listed.key.rfind(generationSeparator);
        if (separator == std::string::npos || separator < prefix.size()) continue;
        std::string path = listed.key.substr(prefix.size(), separator - prefix.size());
        std::string generation = listed.key.substr(separator + 1);
        if (generation.empty() || generation.find('/') != std::string::npos) continue;
        if (isCurrent(path, generation)) continue;
        impl_->deleteKey(listed.key);
        ++removed;
    }
    // An upload that was never completed is not an object yet, so isCurrent is not asked and age
    // alone decides.
    for (const auto& upload : impl_->uploads(prefix)) {
        if (upload.modified > before) continue;
        impl_->abortUpload(upload.key, upload.uploadId);
        ++removed;
    }
    return removed;
}

// Throws unless the bucket answers 200. Unlike the constructor, it does not create a missing
// bucket.
void S3ObjectBytes::ping() const {
    Answer answer = impl_->probe();
    if (answer.status != 200) impl_->fail(Request(Method::get), answer);
}

std::string S3ObjectBytes::downloadKey() {
    // Only a 404 means that no key has been made yet; other failures throw, so that they do not
    // lead to a new key.
    auto fetch = [&]() -> std::optional<std::string> {
        Request request{Method::get, downloadKeyName};
        Answer answer = impl_->send(request);
        if (answer.status == 404) return std::nullopt;
        if (answer.status != 200) impl_->fail(request, answer);
        if (answer.body.size() < 32)
            throw std::runtime_error(describe() + ": " + downloadKeyName + " is too short");
        return answer.body;
    };
    if (auto key = fetch()) return *key;
    // Written only when missing (If-None-Match: *, where the storage honours it), then read back:
    // servers starting together end up with the one that was stored.
    std::string key = crypto::randomHex(32);
    Request request{Method::put, downloadKeyName};
    request.headers = {"If-None-Match: *"};
    request.body = key;
    // 412 means that a key was stored in the meantime. That is as good as 200 here, because the
    // read that follows returns whichever key was kept.
    impl_->expect(request, {200, 412});
    if (auto stored = fetch()) return *stored;
    throw std::runtime_error(describe() + ": " + downloadKeyName + " cannot be read back");
}

std::optional<std::string> S3ObjectBytes::presignedURL(const std::string& path, const std::string& generation,
                                                       const std::string& contentType,
                                                       bool attachment) const {
    const auto& o = impl_->options;
    // No link when presigning is off or no generation is given. Otherwise the link is worked out
    // locally without a request, so a missing object shows up only when the link is used.
    if (o.presign.count() <= 0 || generation.empty()) return std::nullopt;
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // Both come from the same clock reading, so day is the first eight characters of stamp. The
    // scope and the signing key use day and must agree with X-Amz-Date.
    char stamp[32], day[16];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::strftime(day, sizeof day, "%Y%m%d", &utc);
    const std::string scope = std::string(day) + "/" + o.region + "/s3/aws4_request";
    std::vector<std::pair<std::string, std::string>> parameters{
        {"X-Amz-Algorithm", "AWS4-HMAC-SHA256"},
        {"X-Amz-Credential", o.accessKey + "/" + scope},
        {"X-Amz-Date", stamp},
        {"X-Amz-Expires", std::to_string(o.presign.count())},
        {"X-Amz-SignedHeaders", "host"},
        {"response-content-type", contentType},
    };
    if (attachment) parameters.emplace_back("response-content-disposition", "attachment");
    // Byte order puts the X-Amz- names before the response- ones, as capitals sort first. The
    // signature is not among the parameters because it is computed over them; it is added at the
    // very end.
    const std::string query = canonicalQuery(parameters);
    const std::string uri = "/" + encode(o.bucket, false) + "/" + encode(keyFor(path, generation), true);
    // Method, path, query, headers, names of the signed headers and payload marker, divided by
    // line breaks. The storage rebuilds this text from the request it gets, so a difference of one
    // byte makes the signature fail. The empty line closes the list of headers.
    const std::string canonicalRequest =
        "GET\n" + uri + "\n" + query + "\nhost:" + hostOf(o.endpoint) + "\n\nhost\nUNSIGNED-PAYLOAD";
    const std::string toSign =
        "AWS4-HMAC-SHA256\n" + std::string(stamp) + "\n" + scope + "\n" + crypto::sha256Hex(canonicalRequest);
    // Binds the secret in turn to the day, the region, the service and a fixed ending, so the
    // resulting key fits only the scope named above. The order must be that of the scope.
    std::string key = hmac("AWS4" + o.secretKey, day);
    key = hmac(key, o.region);
    key = hmac(key, "s3");
    key = hmac(key, "aws4_request");
    return o.endpoint + uri + "?" + query + "&X-Amz-Signature=" + hex(hmac(key, toSign));
}

// Gives full keys as stored, with objects/ and the generation still in them.
std::vector<std::string> S3ObjectBytes::keys(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& listed : impl_->list(prefix))
        out.push_back(listed.key);
    return out;
}

// A key appears once for each of its unfinished uploads, so it may repeat.
std::vector<std::string> S3ObjectBytes::unfinishedUploads(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& upload : impl_->uploads(prefix))
        out.push_back(upload.key);
    return out;
}

// Empties the bucket first because S3 refuses to delete one that still holds objects. The empty
// prefix takes in the whole bucket, the download key included. A bucket that is already gone when
// the last request arrives counts as success.
void S3ObjectBytes::destroyBucket() {
    for (const auto& upload : impl_->uploads(""))
        impl_->abortUpload(upload.key, upload.uploadId);
    for (const auto& listed : impl_->list(""))
        impl_->deleteKey(listed.key);
    impl_->expect(Request(Method::del), {200, 204, 404});
}

} // namespace server
