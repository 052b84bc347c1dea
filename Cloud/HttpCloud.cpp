/*
 * Talks to the backend over HTTP with libcurl: one-off requests run on a pool of worker threads,
 * and each listener has its own thread holding a server-sent-events connection. Public methods
 * check their input, build a request with a path relative to the base URL and give it to
 * Impl::send, which adds the token and hands the answer to a handler on the worker. Results reach
 * callers through the main queue. One mutex in Impl guards the session, the listener list and the
 * configuration; it must not be held while a stream is stopped.
 */
#include "Cloud/HttpCloud.h"

#include "Cloud/EventStreamParser.h"
#include "Cloud/Json.h"
#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Dispatch/WorkQueue.h"
#include "Kit/Foundation/DamagedFile.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/URLCoding.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace cloud {

namespace {

constexpr std::size_t maxResponseSize = 64 * 1024 * 1024;

void postToMain(kit::Task task) {
    kit::MainQueue::mainShared()->async(std::move(task));
}

// curl_global_init has to run before any other curl use; call_once makes racing first callers wait
// until it is done and later calls cheap.
void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string escape(std::string_view text) {
    return kit::URLCoding::percentEncode(text);
}

// Escapes each segment on its own so the slashes between them stay separators: the segments "a b"
// and "c" give "a%20b/c".
std::string encodePath(const Path& path) {
    std::string out;
    for (const auto& segment : path.segments()) {
        if (!out.empty()) out += '/';
        out += escape(segment);
    }
    return out;
}

struct HttpResponse {
    long status = 0;
    std::string body;
    std::string transportError; // set when no HTTP answer arrived
};

// libcurl's write callback, called for each arriving chunk. Returning a number other than the
// chunk's size makes curl fail the transfer, so an answer over the limit becomes a transport error
// and reaches the caller as "unavailable".
size_t appendBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    size_t bytes = size * count;
    if (body->size() + bytes > maxResponseSize) return 0; // aborts the transfer
    body->append(data, bytes);
    return bytes;
}

// One easy handle per worker thread, so connections to the server are kept alive and reused.
CURL* threadHandle() {
    struct Handle {
        CURL* curl = curl_easy_init();
        ~Handle() { curl_easy_cleanup(curl); }
    };
    thread_local Handle handle;
    // A reset drops the options of the previous request, such as its method, body and headers, but
    // keeps the open connections. Without it a GET after a PUT on the same thread would go out
    // with the old verb.
    curl_easy_reset(handle.curl);
    return handle.curl;
}

// Callers fill url with the path only, starting with "/v1/"; Impl::send() puts the base in front,
// sets the timeout (in seconds) and, where a user is needed, the bearer. An empty bearer sends no
// Authorization header, and contentType matters only when there is a body.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::optional<std::string> body;
    std::string contentType = "application/json";
    std::string bearer;
    double timeout = 120;
};

// Builds a list the caller owns: curl keeps only the pointer, so it must be freed with
// curl_slist_free_all, and not before the transfer has ended.
curl_slist* requestHeaders(const std::string& bearer, const std::string& contentType, const char* accept) {
    curl_slist* headers = nullptr;
    if (!bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
    if (!contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
    headers = curl_slist_append(headers, accept);
    headers = curl_slist_append(headers, "Expect:"); // no 100-continue round trip before bodies
    return headers;
}

void commonOptions(CURL* curl, const std::string& url) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for its timeouts, which does not work reliably in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    // A redirect is not followed, so the bearer token goes to the configured server only; a 302
    // comes back as its own status, fails succeeded() and falls back to the code "unknown".
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
}

HttpResponse perform(const HttpRequest& request) {
    ensureCurl();
    HttpResponse response;
    CURL* curl = threadHandle();
    if (!curl) {
        response.transportError = "cannot create an HTTP handle";
        return response;
    }
    commonOptions(curl, request.url);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout * 1000));
    curl_slist* headers = requestHeaders(request.bearer, request.body ? request.contentType : std::string(),
                                         "Accept: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Setting POSTFIELDS below turns the request into a POST; the custom verb keeps a PUT or PATCH
    // body under its own method. A DELETE has no body and relies on the verb alone.
    if (request.method != "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body) {
        // The size is given explicitly because uploads may contain zero bytes, at which curl would
        // otherwise stop. curl does not copy the body, so the request must stay alive until
        // curl_easy_perform returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    } else if (request.method == "POST") {
        // A POST without a body still gets an empty one, so that curl announces a length of 0
        // instead of sending a GET-like request under the POST verb.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    if (code != CURLE_OK) {
        response.transportError = curl_easy_strerror(code);
        return response;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

bool succeeded(const HttpResponse& response) {
    return response.transportError.empty() && response.status >= 200 && response.status < 300;
}

// The fallback code when the body names none. Statuses outside the list are split by range: 502
// gives "internal", 302 or 418 gives "unknown".
std::string codeForStatus(long status) {
    switch (status) {
    case 400:
        return "invalid-argument";
    case 401:
        return "unauthenticated";
    case 403:
        return "permission-denied";
    case 404:
        return "not-found";
    case 409:
        return "aborted";
    case 413:
    case 429:
    case 431:
        return "resource-exhausted";
    case 501:
        return "unimplemented";
    case 503:
        return "unavailable";
    case 504:
        return "deadline-exceeded";
    default:
        return status >= 500 ? "internal" : "unknown";
    }
}

// The server's {"error":{"status":"PERMISSION_DENIED","message":...}} as an Error with the code
// "permission-denied"; the HTTP status decides when the body says nothing usable.
Error errorFromBody(long status, const std::string& body) {
    // Starts from the fallback and improves it step by step, so each early return still yields a
    // complete error. A 502 with an HTML page as its body ends as "internal" with the message
    // "HTTP 502".
    Error error{codeForStatus(status), "HTTP " + std::to_string(status)};
    auto json = json::parse(body);
    if (!json || !json->is_object()) return error;
    auto object = json->find("error");
    if (object == json->end() || !object->is_object()) return error;
    auto code = object->find("status");
    if (code != object->end() && code->is_string() && !code->get<std::string>().empty()) {
        std::string text = code->get<std::string>();
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return c == '_' ? '-' : static_cast<char>(std::tolower(c)); });
        error.code = text;
    }
    auto message = object->find("message");
    if (message != object->end() && message->is_string()) error.message = message->get<std::string>();
    return error;
}

Error errorFrom(const HttpResponse& response) {
    if (!response.transportError.empty()) return Error::unavailable(response.transportError);
    return errorFromBody(response.status, response.body);
}

std::optional<nlohmann::json> jsonBody(const HttpResponse& response, Error& error) {
    std::string reason;
    auto json = json::parse(response.body, &reason);
    if (!json || !json->is_object()) {
        error = Error::internal("unreadable answer from the server: " + (json ? "not an object" : reason));
        return std::nullopt;
    }
    return json;
}

// Answers the error, or nullopt when the path is good; only then may callers use out. Storage
// calls pass document as false and have the syntax checked only, while document calls also need
// isDocument().
std::optional<Error> checkPath(const std::string& text, std::optional<Path>& out, bool document) {
    std::string reason;
    out = Path::parse(text, &reason);
    if (!out) return Error::invalidArgument("invalid path \"" + text + "\": " + reason);
    if (document && !out->isDocument())
        return Error::invalidArgument("not a document path: \"" + text + "\"");
    return std::nullopt;
}

// Two hex digits per random byte, high half first: 0xa7 becomes "a7", and 16 bytes give 32
// characters.
std::string randomHex(std::size_t bytes) {
    std::random_device device;
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        auto byte = static_cast<unsigned>(device()) & 0xff;
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

// Writes a file readable by the owner only, replacing it atomically.
bool writePrivateFile(const std::filesystem::path& file, const std::string& contents) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The temporary file sits in the same directory because rename() replaces atomically only
    // within one file system. A reader then sees the old contents or the new, not half of them.
    auto temporary = file;
    temporary += ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode passed to open() applies only to a newly created file; a leftover temporary would
    // keep its old mode without this.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    while (ok && written < contents.size()) {
        auto n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(n);
    }
    // The data has to be on disk before the rename, otherwise a crash could leave the final name
    // pointing at an empty or partial file.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) ok = ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(64 * 1024, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace

// One listener: a thread holding a server-sent-events stream, reconnecting until removed.
struct Stream {
    bool forDocument = true;
    Path path;          // the document, or the query's collection
    std::string target; // "/v1/listen?..."
    std::function<void(Result<DocumentSnapshot>)> onDocument;
    std::function<void(Result<QuerySnapshot>)> onQuery;

    std::atomic<bool> stopped{false};
    // Set when a wait between attempts should end early (a user signed in).
    std::atomic<bool> kicked{false};
    // Guards multi, and is held when stop() or kickStreams() sets a flag, so that a thread about
    // to wait cannot miss the change.
    std::mutex mutex;
    std::condition_variable wake;
    CURLM* multi = nullptr;
    std::thread thread;
    // What was handed to the main queue last: the same state (a reconnect, a write elsewhere in the
    // collection) or the same error (a retry refused again) is not delivered twice in a row.
    std::mutex lastMutex;
    // Document listeners use this form too: the document is the first entry of the list, and an
    // empty list means it does not exist.
    std::optional<Result<QuerySnapshot>> last;

    // An answer and an error are never the same, so a state that follows an error is delivered
    // even if it equals the state before that error.
    static bool same(const Result<QuerySnapshot>& a, const Result<QuerySnapshot>& b) {
        if (a.ok() != b.ok()) return false;
        return a.ok() ? a.value() == b.value() : a.error() == b.error();
    }

    // Runs on the stream's own thread, or on the caller's for a path or query that was refused.
    // The posted task holds self, so the Stream outlives a removal that happens before the main
    // queue gets to it.
    void deliver(Result<QuerySnapshot> result, std::shared_ptr<Stream> self) {
        {
            std::lock_guard lock(lastMutex);
            if (last && same(*last, result)) return;
            last = result;
        }
        postToMain([self = std::move(self), result = std::move(result)] {
            // Checked when the task runs, not when it is posted: a listener removed in between
            // must hear nothing more.
            if (self->stopped) return;
            if (!self->forDocument) {
                self->onQuery(result);
            } else if (!result.ok()) {
                self->onDocument(result.error());
            } else if (result.value().documents.empty()) {
                // The path is filled in from the stream because an empty answer carries none.
                self->onDocument(DocumentSnapshot{self->path, false, {}});
            } else {
                self->onDocument(result.value().documents.front());
            }
        });
    }

    // Ends the stream's thread wherever it is: curl_multi_wakeup ends a poll inside connect(), the
    // notify ends a wait between attempts. After it returns the thread is finished, except when
    // called from that thread, which cannot join itself.
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopped = true;
            if (multi) curl_multi_wakeup(multi);
        }
        wake.notify_all();
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    }
};

// base, options and sessionFile are fixed once the constructor has run and are read without a
// lock. After that, the fields from user to platformPushToken are used only with mutex held.
struct HttpCloud::Impl {
    std::string base;
    Options options;
    std::filesystem::path sessionFile;

    mutable std::mutex mutex;
    std::optional<User> user;
    std::string token;
    std::vector<std::shared_ptr<Stream>> streams;
    // In seconds, so 12 hours until setMinimumFetchInterval() changes it.
    double minimumFetchInterval = 43200;
    std::optional<double> lastFetchTime;
    // fetched is what the server sent last, active is what configBool() reads; activateConfig()
    // copies the first to the second.
    Fields fetched, active;
    RemoteConfigFetchStatus lastFetchStatus = RemoteConfigFetchStatus::noFetchYet;
    std::optional<std::string> registrationToken;
    std::weak_ptr<MessagingDelegate> messagingDelegate;
    std::vector<std::uint8_t> platformPushToken;

    // Declared last so it is destroyed first: its threads finish their requests, which use the
    // members above, before those go away.
    kit::WorkQueue work{8};

    Impl(std::string baseURL, Options opts) : base(std::move(baseURL)), options(std::move(opts)) {
        // Request paths bring their own leading slash, so trailing ones are cut to avoid a double
        // slash in the URL.
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        sessionFile =
            options.sessionFile ? *options.sessionFile : kit::Paths::dataDirectory() / "session.json";
        restoreSession();
        restoreRegistrationToken();
    }

    void shutdown() {
        std::vector<std::shared_ptr<Stream>> all;
        {
            std::lock_guard lock(mutex);
            // Takes the list out under the lock and stops the streams without it: stop() joins
            // threads that call bearer(), which needs the same mutex, so joining with it held
            // would deadlock.
            all.swap(streams);
        }
        for (auto& stream : all)
            stream->stop();
    }

    // Returns a copy taken under the lock; an empty text stands for "no user" in send() and
    // runStream().
    std::string bearer() const {
        std::lock_guard lock(mutex);
        return user ? token : std::string();
    }

    // A file of ours that exists but cannot be used is moved aside (never deleted) with one log line,
    // so the app starts as on a new device instead of failing, and the next start is clean.
    static void setAside(const std::filesystem::path& file, const std::string& what,
                         const std::string& problem) {
        auto aside = kit::DamagedFile::setAside(file);
        kit::log("The saved " + what + " could not be read (" + problem + "); " +
                 (aside ? "set aside as " + aside->filename().string()
                        : std::string("it could not be moved aside")));
    }

    static bool exists(const std::filesystem::path& file) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    }

    void restoreSession() {
        if (!exists(sessionFile)) return;
        auto text = readSmallFile(sessionFile);
        if (!text) return setAside(sessionFile, "session", "the file cannot be opened");
        auto json = json::parse(*text);
        if (!json || !json->is_object()) return setAside(sessionFile, "session", "not a session file");
        auto uid = json->value("uid", std::string());
        auto saved = json->value("token", std::string());
        if (!Path::isValidSegment(uid) || saved.empty())
            return setAside(sessionFile, "session", "no user in the session file");
        user = User{uid, true};
        token = saved;
    }

    void restoreRegistrationToken() {
        // One registration token per installation, kept next to the session.
        auto file = sessionFile.parent_path() / "messaging.json";
        if (exists(file)) {
            auto text = readSmallFile(file);
            std::optional<nlohmann::json> json;
            if (text) json = json::parse(*text);
            if (json && json->is_object() && (*json)["registrationToken"].is_string() &&
                !(*json)["registrationToken"].get<std::string>().empty())
                registrationToken = (*json)["registrationToken"].get<std::string>();
            else
                setAside(file, "messaging registration",
                         text ? "not a registration file" : "the file cannot be opened");
        }
        // Reached on a first start and after a bad file was set aside, in both cases with a new
        // 32-digit token that is written for the next start to read.
        if (!registrationToken) {
            registrationToken = randomHex(16);
            writePrivateFile(file, nlohmann::json{{"registrationToken", *registrationToken}}.dump());
        }
    }

    // Runs the request on a worker thread, then `handle` on that thread with the answer.
    // Without a signed-in user `unauthenticated` runs instead (on the main queue).
    void send(HttpRequest request, bool needsUser, std::function<void(const HttpResponse&)> handle,
              std::function<void(Error)> unauthenticated) {
        if (needsUser) {
            request.bearer = bearer();
            if (request.bearer.empty()) {
                if (unauthenticated)
                    postToMain([unauthenticated = std::move(unauthenticated)] {
                        unauthenticated(Error::unauthenticated("not signed in"));
                    });
                // handle is not called on this path; a caller that gives no unauthenticated
                // callback hears nothing, as with the analytics calls.
                return;
            }
        }
        request.timeout = options.requestTimeout;
        request.url = base + request.url;
        work.async([request = std::move(request), handle = std::move(handle)] { handle(perform(request)); });
    }

    // A request whose answer is only success or an error.
    void sendForCompletion(HttpRequest request, Completion done) {
        // send() already runs this on the main queue, so it calls done directly, while the
        // answer's handler below runs on a worker and has to post.
        auto fail = [done](Error e) {
            if (done) done(e);
        };
        send(
            std::move(request), true,
            [done](const HttpResponse& response) {
                if (!done) return;
                std::optional<Error> error;
                if (!succeeded(response)) error = errorFrom(response);
                postToMain([done, error] { done(error); });
            },
            fail);
    }

    void startStream(const std::shared_ptr<Stream>& stream) {
        {
            std::lock_guard lock(mutex);
            streams.push_back(stream);
        }
        // The thread uses this without owning it, which holds because removeStream() and
        // shutdown() join it while Impl is alive.
        stream->thread = std::thread([this, stream] { runStream(stream); });
    }

    // A listener waiting for a user tries again at once after a sign-in.
    void kickStreams() {
        std::vector<std::shared_ptr<Stream>> all;
        {
            std::lock_guard lock(mutex);
            all = streams;
        }
        for (auto& stream : all) {
            {
                std::lock_guard lock(stream->mutex);
                // The flag outlasts the notify: if the thread is inside connect() and not waiting,
                // its next wait sees the flag and ends at once.
                stream->kicked = true;
            }
            stream->wake.notify_all();
        }
    }

    void removeStream(const std::shared_ptr<Stream>& stream) {
        {
            std::lock_guard lock(mutex);
            // The lock is released before stop() for the same reason as in shutdown().
            std::erase(streams, stream);
        }
        stream->stop();
    }

    enum class StreamEnd { dropped, refused };

    // The listener lives until it is removed, whatever happens: a refusal or no signed-in user yet
    // deliver an error (once in a row), a dropped connection nothing; each is tried again after a
    // wait that doubles up to maxReconnectDelay (a sign-in ends the wait).
    void runStream(const std::shared_ptr<Stream>& stream) {
        // With a reconnectDelay of 1 and a maxReconnectDelay of 30, failed attempts are followed
        // by waits of 1, 2, 4, 8, 16, 30 and 30 seconds.
        double delay = options.reconnectDelay;
        while (!stream->stopped) {
            std::string token = bearer();
            bool gotSnapshot = false;
            if (token.empty())
                stream->deliver(Error::unauthenticated("not signed in"), stream);
            else
                connect(stream, token, gotSnapshot);
            if (stream->stopped) return;
            // One snapshot proves the connection worked, so the drop after it is treated as the
            // first failure of a new series.
            if (gotSnapshot) delay = options.reconnectDelay;
            std::unique_lock lock(stream->mutex);
            bool kicked = stream->wake.wait_for(lock, std::chrono::duration<double>(delay), [&] {
                // exchange() uses the kick up, so it ends one wait only. wait_for answers true for
                // a stop as well, and the loop condition then ends the thread.
                return stream->stopped.load() || stream->kicked.exchange(false);
            });
            delay = kicked ? options.reconnectDelay : std::min(delay * 2, options.maxReconnectDelay);
        }
    }

    // State of one connection, kept on connect()'s stack and reached by curl through WRITEDATA.
    // curl calls streamData() from inside curl_multi_perform, on the same thread, so nothing here
    // needs a lock.
    struct StreamContext {
        Stream* stream;
        std::shared_ptr<Stream> self;
        CURL* curl;
        EventStreamParser* parser;
        std::string errorBody;
        bool httpChecked = false;
        bool httpOk = false;
        std::chrono::steady_clock::time_point lastData;
    };

    static size_t streamData(char* data, size_t size, size_t count, void* user) {
        auto* context = static_cast<StreamContext*>(user);
        size_t bytes = size * count;
        // Any byte counts as life, including the heartbeat comments the parser skips, so a quiet
        // listener is not taken for an idle connection.
        context->lastData = std::chrono::steady_clock::now();
        if (!context->httpChecked) {
            long status = 0;
            curl_easy_getinfo(context->curl, CURLINFO_RESPONSE_CODE, &status);
            context->httpChecked = true;
            context->httpOk = status == 200;
        }
        if (!context->httpOk) {
            if (context->errorBody.size() + bytes > 64 * 1024) return 0;
            context->errorBody.append(data, bytes);
            return bytes;
        }
        // 0 tells curl to abort when the parser refuses an oversized event; connect() then sees a
        // dropped connection and runStream() tries again.
        return context->parser->feed(std::string_view(data, bytes)) ? bytes : 0;
    }

    StreamEnd connect(const std::shared_ptr<Stream>& stream, const std::string& token, bool& gotSnapshot) {
        ensureCurl();
        std::optional<Error> streamError;
        Path collection = stream->path;
        // A new parser per connection, so half an event left by a dropped one cannot run into the
        // first event of the next. Its handler runs on this thread, inside curl_multi_perform.
        EventStreamParser parser([&](const std::string& event, const std::string& data) {
            if (event == "error") {
                auto json = json::parse(data);
                // The stream itself was accepted with 200, so 500 is passed as the status: an
                // event without a usable code becomes "internal".
                Error error = errorFromBody(500, data);
                if (!json) error = Error::internal("unreadable listener error");
                streamError = error;
                stream->deliver(error, stream);
                return;
            }
            if (event != "message") return;
            auto result = parseSnapshot(data, stream->forDocument ? nullptr : &collection);
            // Only a readable snapshot resets the delay in runStream(); a server that keeps
            // sending unreadable ones is asked less and less often.
            if (result.ok()) gotSnapshot = true;
            stream->deliver(std::move(result), stream);
        });

        CURL* curl = curl_easy_init();
        CURLM* multi = curl_multi_init();
        if (!curl || !multi) {
            if (curl) curl_easy_cleanup(curl);
            if (multi) curl_multi_cleanup(multi);
            return StreamEnd::dropped;
        }
        StreamContext context{stream.get(), stream, curl,  &parser,
                              {},           false,  false, std::chrono::steady_clock::now()};
        std::string url = base + stream->target;
        // No total timeout is added here as perform() does: the stream may stay open as long as
        // data keeps coming, and idleLimit below ends it otherwise.
        commonOptions(curl, url);
        curl_slist* headers = requestHeaders(token, std::string(), "Accept: text/event-stream");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::streamData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
        curl_multi_add_handle(multi, curl);
        {
            // Published under the lock for stop(). If stop() ran just before, multi was still null
            // and nothing was woken, but the loop below then sees stopped and ends before its
            // first transfer.
            std::lock_guard lock(stream->mutex);
            stream->multi = multi;
        }

        const auto idleLimit = std::chrono::duration<double>(options.streamIdleTimeout);
        int running = 1;
        while (!stream->stopped) {
            // running drops to 0 when the one transfer is over, whether the server closed it, it
            // failed or streamData() aborted it.
            if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
            // Until the first bytes arrive this is measured from the start of the attempt. The
            // poll below returns after at most 1000 ms, so a dead connection is noticed within
            // about a second of the limit.
            if (std::chrono::steady_clock::now() - context.lastData > idleLimit) break;
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }

        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        {
            std::lock_guard lock(stream->mutex);
            // Cleared under the lock before the cleanup, so stop() cannot wake a handle that has
            // been freed.
            stream->multi = nullptr;
        }
        curl_multi_remove_handle(multi, curl);
        curl_easy_cleanup(curl);
        curl_multi_cleanup(multi);
        curl_slist_free_all(headers);

        if (stream->stopped) return StreamEnd::dropped;
        // Only a refusal with an HTTP status is reported here; a lost or failed connection (status
        // 0, or a 200 cut short) stays silent and is just retried.
        if (status != 0 && status != 200) {
            stream->deliver(errorFromBody(status, context.errorBody), stream);
            return StreamEnd::refused;
        }
        return streamError ? StreamEnd::refused : StreamEnd::dropped;
    }

    static Result<QuerySnapshot> parseSnapshot(const std::string& data, const Path* collection) {
        std::string reason;
        auto json = json::parse(data, &reason);
        if (!json || !json->is_object() || !(*json)["documents"].is_array())
            return Error::internal("unreadable snapshot" + (reason.empty() ? std::string() : ": " + reason));
        QuerySnapshot snapshot;
        for (const auto& item : (*json)["documents"]) {
            auto document = json::documentFromJson(item, collection);
            // One unreadable document fails the whole snapshot, since leaving it out would look to
            // the listener like a deletion.
            if (!document) return Error::internal("unreadable document in snapshot");
            snapshot.documents.push_back(std::move(*document));
        }
        return snapshot;
    }
};

HttpCloud::HttpCloud(std::string baseURL) : HttpCloud(std::move(baseURL), Options{}) {}

HttpCloud::HttpCloud(std::string baseURL, Options options)
    : impl_(std::make_shared<Impl>(std::move(baseURL), std::move(options))) {
    ensureCurl();
}

// Stops and joins the listener threads, which use Impl without owning it; queued requests are
// finished later, when Impl and its work queue are destroyed.
HttpCloud::~HttpCloud() {
    impl_->shutdown();
}

const std::string& HttpCloud::baseURL() const {
    return impl_->base;
}

// --- Authentication ---

std::optional<User> HttpCloud::currentUser() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->user;
}

void HttpCloud::signInAnonymously(std::function<void(Result<User>)> done) {
    HttpRequest request;
    request.method = "POST";
    request.url = "/v1/accounts:signInAnonymously";
    // A raw pointer is enough: the handler runs on a thread of Impl's own work queue, which is
    // destroyed before the members used here.
    Impl* impl = impl_.get();
    impl_->send(
        std::move(request), false,
        [impl, done](const HttpResponse& response) {
            auto finish = [done](Result<User> result) {
                postToMain([done, result] {
                    if (done) done(result);
                });
            };
            if (!succeeded(response)) return finish(errorFrom(response));
            Error error;
            auto json = jsonBody(response, error);
            if (!json) return finish(error);
            auto uid = json->value("uid", std::string());
            auto token = json->value("token", std::string());
            if (!Path::isValidSegment(uid) || token.empty())
                return finish(Error::internal("unreadable sign-in answer"));
            {
                std::lock_guard lock(impl->mutex);
                impl->user = User{uid, true};
                impl->token = token;
            }
            if (!writePrivateFile(impl->sessionFile, nlohmann::json{{"uid", uid}, {"token", token}}.dump()))
                kit::log("Could not save the session to " + impl->sessionFile.string());
            // Comes after the new token is stored: a stream woken earlier would find no user and
            // go back to waiting.
            impl->kickStreams();
            finish(User{uid, true});
        },
        {});
}

void HttpCloud::deleteUserData(Completion done) {
    HttpRequest request;
    request.method = "POST";
    request.url = "/v1/accounts:delete";
    std::weak_ptr<Impl> weak = impl_;
    impl_->send(
        std::move(request), true,
        [weak, done](const HttpResponse& response) {
            std::optional<Error> error;
            if (!succeeded(response)) error = errorFrom(response);
            // The local session is dropped only after the server confirmed, so a failed deletion
            // leaves the user signed in and able to try again. It happens before done is posted,
            // so done already sees no current user.
            if (!error) {
                // The account is gone: the session would only be refused from now on.
                if (auto impl = weak.lock()) {
                    {
                        std::lock_guard lock(impl->mutex);
                        impl->user.reset();
                        impl->token.clear();
                    }
                    std::error_code ec;
                    std::filesystem::remove(impl->sessionFile, ec);
                }
            }
            if (done) postToMain([done, error] { done(error); });
        },
        [done](Error e) {
            if (done) done(e);
        });
}

// Local only: no request is made and the account stays on the server. Listeners stay registered,
// and an attempt made without a token reports "unauthenticated" until the next sign-in.
void HttpCloud::signOut() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->user.reset();
        impl_->token.clear();
    }
    std::error_code ec;
    std::filesystem::remove(impl_->sessionFile, ec);
}

// --- Documents ---

void HttpCloud::getDocument(const std::string& path, std::function<void(Result<DocumentSnapshot>)> done) {
    auto fail = [done](Error e) {
        if (done) done(e);
    };
    std::optional<Path> parsed;
    if (auto error = checkPath(path, parsed, true)) return postToMain([fail, e = *error] { fail(e); });
    HttpRequest request;
    request.url = "/v1/documents/" + encodePath(*parsed);
    impl_->send(
        std::move(request), true,
        [done, parsed = *parsed](const HttpResponse& response) {
            auto finish = [done](Result<DocumentSnapshot> r) {
                postToMain([done, r] {
                    if (done) done(r);
                });
            };
            if (!succeeded(response)) {
                Error error = errorFrom(response);
                // A missing document is a result, not a failure: the caller gets exists == false
                // with the path it asked for.
                if (error.code == "not-found") return finish(DocumentSnapshot{parsed, false, {}});
                return finish(error);
            }
            Error error;
            auto json = jsonBody(response, error);
            if (!json) return finish(error);
            // Tried without a collection first, then with the parent of the requested path, so an
            // answer readable either way is accepted.
            auto document = json::documentFromJson(*json, nullptr);
            if (!document) {
                Path collection = parsed.parent();
                document = json::documentFromJson(*json, &collection);
            }
            if (!document) return finish(Error::internal("unreadable document"));
            finish(*document);
        },
        fail);
}

namespace {
// What set, merge, update and delete share: a bad path is answered on the main thread like any other
// failure, without a request; otherwise one request whose answer completes `done`.
void writeDocument(HttpCloud::Impl& impl, const char* method, const std::string& path, const Fields* fields,
                   bool merge, Completion done) {
    std::optional<Path> parsed;
    if (auto error = checkPath(path, parsed, true))
        return postToMain([done, e = *error] {
            if (done) done(e);
        });
    HttpRequest request;
    request.method = method;
    request.url = "/v1/documents/" + encodePath(*parsed) + (merge ? "?merge=true" : "");
    // Null for a delete, which goes out without a body; the others send theirs under "fields".
    if (fields) request.body = nlohmann::json{{"fields", json::fieldsToJson(*fields)}}.dump();
    impl.sendForCompletion(std::move(request), std::move(done));
}
} // namespace

void HttpCloud::setDocument(const std::string& path, Fields fields, Completion done) {
    writeDocument(*impl_, "PUT", path, &fields, false, std::move(done));
}

void HttpCloud::mergeDocument(const std::string& path, Fields fields, Completion done) {
    writeDocument(*impl_, "PUT", path, &fields, true, std::move(done));
}

void HttpCloud::updateDocument(const std::string& path, Fields fields, Completion done) {
    writeDocument(*impl_, "PATCH", path, &fields, false, std::move(done));
}

void HttpCloud::deleteDocument(const std::string& path, Completion done) {
    writeDocument(*impl_, "DELETE", path, nullptr, false, std::move(done));
}

void HttpCloud::getQuery(const Query& query, std::function<void(Result<QuerySnapshot>)> done) {
    auto fail = [done](Error e) {
        if (done) done(e);
    };
    std::string reason;
    if (!query.validate(&reason))
        return postToMain([fail, reason] { fail(Error::invalidArgument("invalid query: " + reason)); });
    // Optional parts are left out of the body rather than sent as null: a query with only a limit
    // of 20 has the keys "collection" and "limit".
    nlohmann::json body{{"collection", query.collection()}};
    if (query.where())
        body["where"] = {{"field", query.where()->field}, {"equals", json::toJson(query.where()->value)}};
    if (query.order())
        body["orderBy"] = {{"field", query.order()->field}, {"descending", query.order()->descending}};
    if (query.limitCount()) body["limit"] = *query.limitCount();
    HttpRequest request;
    request.method = "POST";
    request.url = "/v1/query";
    request.body = body.dump();
    Path collection = *Path::parse(query.collection());
    impl_->send(
        std::move(request), true,
        [done, collection](const HttpResponse& response) {
            auto finish = [done](Result<QuerySnapshot> r) {
                postToMain([done, r] {
                    if (done) done(r);
                });
            };
            if (!succeeded(response)) return finish(errorFrom(response));
            finish(Impl::parseSnapshot(response.body, &collection));
        },
        fail);
}

ListenerRegistration HttpCloud::addDocumentListener(const std::string& path,
                                                    std::function<void(Result<DocumentSnapshot>)> listener) {
    auto stream = std::make_shared<Stream>();
    stream->onDocument = std::move(listener);
    std::optional<Path> parsed;
    if (auto error = checkPath(path, parsed, true)) {
        // No thread is started and the stream is not listed: this one error is all the listener
        // gets. Its registration only sets the flag, which suppresses the error if the listener is
        // removed before the main queue delivers it.
        stream->deliver(*error, stream);
        return ListenerRegistration([stream] { stream->stopped = true; });
    }
    stream->path = *parsed;
    stream->target = "/v1/listen?document=" + escape(parsed->string());
    impl_->startStream(stream);
    // Weak, so a registration kept by the caller does not keep the client's internals alive. If
    // they are gone, the destructor has already stopped the thread and only the flag is left to
    // set.
    std::weak_ptr<Impl> impl = impl_;
    return ListenerRegistration([impl, stream] {
        if (auto strong = impl.lock())
            strong->removeStream(stream);
        else
            stream->stopped = true;
    });
}

ListenerRegistration HttpCloud::addQueryListener(const Query& query,
                                                 std::function<void(Result<QuerySnapshot>)> listener) {
    auto stream = std::make_shared<Stream>();
    stream->forDocument = false;
    stream->onQuery = std::move(listener);
    std::string reason;
    if (!query.validate(&reason)) {
        stream->deliver(Error::invalidArgument("invalid query: " + reason), stream);
        return ListenerRegistration([stream] { stream->stopped = true; });
    }
    stream->path = *Path::parse(query.collection());
    std::string target = "/v1/listen?collection=" + escape(query.collection());
    if (query.order())
        target += "&orderBy=" + escape(query.order()->field) +
                  "&descending=" + (query.order()->descending ? "true" : "false");
    // The same parts getQuery() puts in its body, here as URL parameters because the stream is a
    // GET. The compared value travels as JSON text, so the string "5" and the number 5 stay
    // distinct.
    if (query.where())
        target += "&whereField=" + escape(query.where()->field) +
                  "&whereEquals=" + escape(json::dump(query.where()->value));
    if (query.limitCount()) target += "&limit=" + std::to_string(*query.limitCount());
    stream->target = target;
    impl_->startStream(stream);
    std::weak_ptr<Impl> impl = impl_;
    return ListenerRegistration([impl, stream] {
        if (auto strong = impl.lock())
            strong->removeStream(stream);
        else
            stream->stopped = true;
    });
}

void HttpCloud::clearPersistence(Completion done) {
    // Nothing is cached on the device: every read goes to the server.
    if (done) postToMain([done] { done(std::nullopt); });
}

std::size_t HttpCloud::activeListenerCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->streams.size();
}

// --- Functions ---

void HttpCloud::call(const std::string& name, Value data, std::function<void(Result<Value>)> done) {
    auto fail = [done](Error e) {
        if (done) done(e);
    };
    std::string reason;
    if (!Path::isValidSegment(name, &reason))
        return postToMain(
            [fail, name] { fail(Error::invalidArgument("invalid function name \"" + name + "\"")); });
    HttpRequest request;
    request.method = "POST";
    request.url = "/v1/functions/" + escape(name);
    request.body = nlohmann::json{{"data", json::toJson(data)}}.dump();
    impl_->send(
        std::move(request), true,
        [done](const HttpResponse& response) {
            auto finish = [done](Result<Value> r) {
                postToMain([done, r] {
                    if (done) done(r);
                });
            };
            if (!succeeded(response)) return finish(errorFrom(response));
            Error error;
            auto json = jsonBody(response, error);
            if (!json) return finish(error);
            // A function can fail inside a 2xx answer; 500 only supplies "internal" where the
            // error object names no status.
            if (json->contains("error")) return finish(errorFromBody(500, response.body));
            auto result = json->find("result");
            // A function that returns nothing yields a null value and counts as a success.
            finish(result == json->end() ? Value() : json::fromJson(*result));
        },
        fail);
}

// --- Storage ---

void HttpCloud::upload(const std::string& path, std::vector<std::uint8_t> bytes, std::string contentType,
                       Completion done) {
    std::optional<Path> parsed;
    if (auto error = checkPath(path, parsed, false))
        return postToMain([done, e = *error] {
            if (done) done(e);
        });
    HttpRequest request;
    request.method = "PUT";
    request.url = "/v1/storage/" + encodePath(*parsed);
    request.body = std::string(bytes.begin(), bytes.end());
    request.contentType = contentType.empty() ? "application/octet-stream" : std::move(contentType);
    impl_->sendForCompletion(std::move(request), std::move(done));
}

void HttpCloud::downloadURL(const std::string& path, std::function<void(Result<std::string>)> done) {
    auto fail = [done](Error e) {
        if (done) done(e);
    };
    std::optional<Path> parsed;
    if (auto error = checkPath(path, parsed, false)) return postToMain([fail, e = *error] { fail(e); });
    HttpRequest request;
    // With this parameter the answer is read as JSON holding a "downloadURL", not as the stored
    // bytes.
    request.url = "/v1/storage/" + encodePath(*parsed) + "?alt=url";
    impl_->send(
        std::move(request), true,
        [done](const HttpResponse& response) {
            auto finish = [done](Result<std::string> r) {
                postToMain([done, r] {
                    if (done) done(r);
                });
            };
            if (!succeeded(response)) return finish(errorFrom(response));
            Error error;
            auto json = jsonBody(response, error);
            if (!json) return finish(error);
            auto url = json->value("downloadURL", std::string());
            if (url.empty()) return finish(Error::internal("answer without a download URL"));
            finish(url);
        },
        fail);
}

void HttpCloud::deleteObject(const std::string& path, Completion done) {
    std::optional<Path> parsed;
    if (auto error = checkPath(path, parsed, false))
        return postToMain([done, e = *error] {
            if (done) done(e);
        });
    HttpRequest request;
    request.method = "DELETE";
    request.url = "/v1/storage/" + encodePath(*parsed);
    impl_->sendForCompletion(std::move(request), std::move(done));
}

// --- Analytics: fire and forget; without a user nothing is sent ---

void HttpCloud::logEvent(const std::string& name, Fields parameters) {
    HttpRequest request;
    request.method = "POST";
    request.url = "/v1/analytics/events";
    request.body = nlohmann::json{{"name", name}, {"parameters", json::fieldsToJson(parameters)}}.dump();
    // The handler is an empty lambda and not {}, because the worker calls it unchecked and an
    // empty std::function would throw. The last argument may be empty: send() tests it.
    impl_->send(std::move(request), true, [](const HttpResponse&) {}, {});
}

void HttpCloud::setUserProperty(const std::string& name, std::optional<std::string> value) {
    HttpRequest request;
    request.method = "POST";
    request.url = "/v1/analytics/userProperties";
    // An absent value goes out as an explicit null, so the request always carries the key "value".
    nlohmann::json body{{"name", name}, {"value", nullptr}};
    if (value) body["value"] = *value;
    request.body = body.dump();
    impl_->send(std::move(request), true, [](const HttpResponse&) {}, {});
}

// --- Remote configuration ---

void HttpCloud::setMinimumFetchInterval(double seconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->minimumFetchInterval = seconds;
}

void HttpCloud::fetchConfig(std::function<void(RemoteConfigFetchStatus, std::optional<Error>)> done) {
    double now = kit::MainQueue::mainShared()->now();
    {
        std::lock_guard lock(impl_->mutex);
        // With the interval at 43200, a fetch at 1000 makes a call at 40000 throttled (39000
        // passed) and lets one at 44200 through. Throttling is reported as a status without an
        // error.
        if (impl_->lastFetchTime && now - *impl_->lastFetchTime < impl_->minimumFetchInterval) {
            impl_->lastFetchStatus = RemoteConfigFetchStatus::throttled;
            if (done) postToMain([done] { done(RemoteConfigFetchStatus::throttled, std::nullopt); });
            return;
        }
    }
    Impl* impl = impl_.get();
    HttpRequest request;
    request.url = "/v1/config";
    // The configuration holds nothing private: it is read without an account, so the first start
    // has it before its sign-in has finished.
    impl_->send(std::move(request), false,
                [impl, done, now](const HttpResponse& response) {
                    std::optional<Error> error;
                    std::optional<Fields> values;
                    if (!succeeded(response)) {
                        error = errorFrom(response);
                    } else {
                        Error bad;
                        auto json = jsonBody(response, bad);
                        if (json && json->contains("values"))
                            values = json::fieldsFromJson((*json)["values"]);
                        if (!values)
                            error = json ? Error::internal("configuration answer without values") : bad;
                    }
                    auto status = error ? RemoteConfigFetchStatus::failure : RemoteConfigFetchStatus::success;
                    {
                        std::lock_guard lock(impl->mutex);
                        impl->lastFetchStatus = status;
                        // Only readable values replace fetched and start the interval; after a
                        // failure the earlier values stay and the next call may try at once. The
                        // time kept is that of the call, not of the answer.
                        if (values) {
                            impl->fetched = std::move(*values);
                            impl->lastFetchTime = now;
                        }
                    }
                    if (done) postToMain([done, status, error] { done(status, error); });
                },
                {});
}

void HttpCloud::activateConfig(std::function<void(bool, std::optional<Error>)> done) {
    bool changed;
    {
        std::lock_guard lock(impl_->mutex);
        // Compared before the copy. fetched keeps its values, so activating twice without a new
        // fetch reports false the second time; before any fetch both maps are empty and nothing
        // changes.
        changed = impl_->active != impl_->fetched;
        impl_->active = impl_->fetched;
    }
    if (done) postToMain([done, changed] { done(changed, std::nullopt); });
}

bool HttpCloud::configBool(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    // Reads only activated values: one that was fetched but not activated yet is not seen here.
    auto found = impl_->active.find(key);
    return found != impl_->active.end() && found->second.asBool();
}

RemoteConfigFetchStatus HttpCloud::lastFetchStatus() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastFetchStatus;
}

// --- Messaging ---

std::optional<std::string> HttpCloud::registrationToken() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->registrationToken;
}

void HttpCloud::setMessagingDelegate(std::weak_ptr<MessagingDelegate> delegate) {
    std::optional<std::string> token;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->messagingDelegate = delegate;
        // Copied under the lock and posted after it, so the delegate's code does not run with the
        // mutex held and may call back into the client.
        token = impl_->registrationToken;
    }
    if (token)
        postToMain([delegate, token] {
            // The delegate may be gone by the time this runs; then it is simply skipped.
            if (auto d = delegate.lock()) d->messagingDidReceiveRegistrationToken(token);
        });
}

void HttpCloud::setPlatformPushToken(std::vector<std::uint8_t> token) {
    std::lock_guard lock(impl_->mutex);
    impl_->platformPushToken = std::move(token);
}

} // namespace cloud
