/*
 * Runs an HTTP/1.1 server over Boost.Asio and Beast, on top of a document store, an object store,
 * a job queue and a registry of callable functions. ServerCore owns all of these, and start()
 * binds the port, builds the Api and then begins accepting. Each accepted socket becomes a Session
 * on its own strand, which reads a header, then a body or an upload, passes the request to
 * Api::handle and acts on the kind of answer it gets: a plain response, a download, a function
 * call or a listener stream. Work that may block goes to a separate function pool, and its result
 * is posted back to the strand. A Session lives as long as some pending handler holds it, so
 * stop() must let those handlers go before the documents and the store are destroyed.
 */
#include "Server/Server.h"

#include "Kit/Foundation/DamagedFile.h"
#include "Kit/Foundation/Log.h"
#include "Server/Accounts.h"
#include "Server/Api.h"
#include "Server/DataFolderLock.h"
#include "Server/Documents.h"
#include "Server/FileModes.h"
#include "Server/FunctionRegistry.h"
#include "Server/HttpRules.h"
#include "Server/JobQueue.h"
#include "Server/ObjectBytes.h"
#include "Server/ObjectStore.h"
#include "Server/PostgresStore.h"
#include "Server/SqliteStore.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// Keeps fractions of a second, which the options and the accept backoff use: 0.05 becomes 50 ms on
// the steady clock.
std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

bool iequals(beast::string_view a, beast::string_view b) {
    return beast::iequals(a, b);
}

} // namespace

namespace detail {

// The order of the members is part of the logic: they are initialized from top to bottom, so
// options must come before the lock and the store that read it, and the store before everything
// holding a reference to it. Destruction runs the other way round.
struct ServerCore {
    ServerOptions options;
    // Before the store: nobody else may open it while this server runs.
    DataFolderLock folderLock;
    // Must stay declared before storeOwner: openStore() writes the recovery message into it while
    // storeOwner is being initialized. Declared after it, this member would be initialized later
    // and the message lost.
    std::optional<std::string> recovered;
    std::unique_ptr<Store> storeOwner;
    Store& store;
    Accounts accounts{store};
    Documents documents{store};
    ObjectStore storage;
    JobQueue jobs{store};
    FunctionRegistry functions;
    FunctionContext context{documents, storage, jobs, ""};
    std::unique_ptr<Api> api;

    // Counted up and down by the constructor and destructor of Session, which run on different
    // network threads, hence atomic.
    std::atomic<std::size_t> connections{0};
    // Connections taken past maxConnections: served one health check or told the server is busy.
    static constexpr std::size_t overflowConnections = 64;
    // Guards streamsPerUser and streams, which must change together: streams is the sum of the
    // per-user counts.
    mutable std::mutex streamsMutex;
    std::map<std::string, std::size_t> streamsPerUser;
    std::size_t streams = 0;

    std::string boundAddress;
    unsigned short boundPort = 0;
    bool running = false;
    std::vector<std::function<void()>> beforeServing;

    // Declared last: destroyed first, so pending handlers (and the sessions they hold) go away
    // while the documents and store they use still exist.
    std::unique_ptr<net::thread_pool> functionPool;
    std::unique_ptr<net::io_context> io;
    std::unique_ptr<tcp::acceptor> acceptor;
    // Waits before accepting again when the process is out of descriptors.
    std::unique_ptr<net::steady_timer> acceptPause;
    double acceptBackoff = 0;
    std::vector<std::thread> threads;

    // Brings up everything that needs no network: the folder, the lock, the store, the job
    // settings and the built-in handlers. No port is opened and no job runs before
    // Server::start(), so a failure here throws without any client having been served.
    explicit ServerCore(ServerOptions o)
        : options(prepare(std::move(o))), folderLock(options.dataFolder),
          storeOwner(openStore(options, recovered)), store(*storeOwner),
          storage(store, openObjectBytes(options.objects, options.dataFolder), "") {
        jobs.setRetryPolicy({options.jobMaxAttempts, options.jobRetrySeconds, options.jobMaxRetrySeconds});
        jobs.setLeaseSeconds(options.jobLeaseSeconds);
        // With no configured count the workers follow the processor, within 2 to 8: one core gives
        // 2, six give 6, sixteen give 8. hardware_concurrency() may return 0 when it does not
        // know, which also ends up as 2.
        jobs.setWorkers(options.jobWorkers > 0
                            ? options.jobWorkers
                            : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)));
        // A job that was running while its user was deleted may have written documents after the
        // deletion (its objects are refused): they go the same way.
        jobs.setOwnerGoneHandler([this](const std::string& uid) { deleteUser(uid); });
        // Queued by servers before deletion worked this way; the handler above does it now.
        jobs.addHandler("server.purgeUser", [this](const cloud::Value& payload) {
            const std::string& uid = payload["purge"].asString();
            if (!uid.empty()) deleteUser(uid);
        });
        // An empty folder() means the object bytes are not in a local folder. For a local one the
        // sweep can run right here, because the folder lock is held and no upload can have begun
        // yet.
        if (!storage.folder().empty()) {
            if (auto swept = storage.sweepTemporaryFiles())
                kit::log("lumo-server: removed " + std::to_string(swept) +
                         " unfinished uploads of an earlier run");
        } else {
            // A bucket is listed whole to find what a killed server left: in the background, now
            // and then, by whichever server takes the job (one job for all of them).
            jobs.addHandler("server.sweepObjects", [this](const cloud::Value& payload) {
                if (auto swept = storage.sweepTemporaryFiles())
                    kit::log("lumo-server: removed " + std::to_string(swept) + " unfinished uploads");
                // Reached only when the sweep returned without throwing. The job puts itself back
                // this way, so one queued job is enough to keep the sweeping going.
                jobs.runAgainLater(3600, payload);
            });
            // Queued only when none is waiting in the store. The job renews itself, so adding one
            // at every start would leave one more chain of sweeps behind after each restart.
            if (store.queuedJobs("", "server.sweepObjects") == 0)
                jobs.enqueue("server.sweepObjects", cloud::Value::Map{}, 60);
        }
        // Tells a client how much work stands before its own. The name is looked up at call time,
        // so functions registered after this constructor are found too. The answer adds calls in
        // flight to queued jobs of the kinds that function uses: 2 in flight and 3 jobs ahead give
        // 5.
        functions.add(
            "queuePosition",
            [this](const std::string& uid, const cloud::Value& data, FunctionContext&) -> FunctionResult {
                const cloud::Value& name = data["function"];
                if (!data.isMap() || !name.isString() || !functions.contains(name.asString()))
                    return FunctionError::invalidArgument("\"function\" must name a callable of this server");
                std::int64_t ahead = functions.inFlight(name.asString());
                auto kinds = functions.jobKindsOf(name.asString());
                // In the order the workers take them: every job of these kinds that comes first.
                if (!kinds.empty()) ahead += store.jobsAhead(kinds, uid);
                return cloud::Value::Map{{"function", name.asString()},
                                         {"ahead", cloud::Value(static_cast<long long>(ahead))}};
            });
    }

    // Called from the first member initializer, so the folder exists and is private before the
    // lock and the store open files in it.
    static ServerOptions prepare(ServerOptions o) {
        if (!files::createPrivateFolders(o.dataFolder))
            throw std::runtime_error("cannot create the data folder " + o.dataFolder.string());
        // Older versions left the store and the objects readable by everyone.
        files::makePrivate(o.dataFolder);
        return o;
    }

    // The store, or with options.recover a fresh one after the damaged store and its objects were
    // moved into DIR/damaged-STAMP/ (nothing is deleted).
    static std::unique_ptr<Store> openStore(const ServerOptions& options,
                                            std::optional<std::string>& recovered) {
        // A configured address selects PostgreSQL, and options.recover has no effect on that path.
        // Anything that is not a PostgreSQL address is refused rather than quietly replaced by the
        // local SQLite file.
        if (!options.store.empty()) {
            if (!isPostgresURL(options.store))
                throw std::runtime_error(
                    "--store: not a PostgreSQL address (postgresql://USER@HOST:PORT/DB)");
            return openPostgresStore(options.store);
        }
        const auto file = options.dataFolder / "lumo.sqlite";
        try {
            return std::make_unique<SqliteStore>(file);
        } catch (const DamagedStore& damage) {
            // Without the recover option the damage is passed on and the files stay where they
            // are, so starting the server never sets data aside unasked.
            if (!options.recover) throw;
            auto aside = options.dataFolder / ("damaged-" + kit::DamagedFile::stamp());
            // Looks for a folder name that is not taken, so that a second recovery with the same
            // stamp does not mix its files with the first: damaged-STAMP, then damaged-STAMP-2,
            // damaged-STAMP-3.
            for (int n = 2; std::filesystem::exists(aside); ++n)
                aside =
                    options.dataFolder / ("damaged-" + kit::DamagedFile::stamp() + "-" + std::to_string(n));
            files::createPrivateFolders(aside);
            // The WAL, shared-memory and journal files must leave together with the database:
            // SQLite would otherwise find them beside the fresh file and take them for its own.
            // The objects go along because the documents and records that knew them are in the
            // store being set aside.
            for (const char* name :
                 {"lumo.sqlite", "lumo.sqlite-wal", "lumo.sqlite-shm", "lumo.sqlite-journal", "objects"}) {
                auto from = options.dataFolder / name;
                // symlink_status looks at the link itself, so a symbolic link whose target is gone
                // still counts as present and is moved too.
                if (std::filesystem::exists(std::filesystem::symlink_status(from)))
                    std::filesystem::rename(from, aside / name);
            }
            // Set once everything has been moved, so a value here means that the server now runs
            // on a fresh store. Server::recovered() hands it to the caller.
            recovered = std::string(damage.what()) + "; moved to " + aside.string();
            return std::make_unique<SqliteStore>(file);
        }
    }

    // Takes a place for one listener stream, or returns false when the server or the user is at
    // its limit. Both checks and both increments happen under one lock, so two simultaneous
    // requests cannot share the last place. Each true must be matched by one closeStream() with
    // the same uid.
    bool openStream(const std::string& uid) {
        std::lock_guard lock(streamsMutex);
        if (streams >= options.maxStreams) return false;
        auto& count = streamsPerUser[uid];
        if (count >= options.maxStreamsPerUser) {
            // operator[] has just made an entry for an unknown user. With a per-user limit of 0 it
            // would stay behind at zero, and the map would grow with each refused uid.
            if (count == 0) streamsPerUser.erase(uid);
            return false;
        }
        ++count;
        ++streams;
        return true;
    }
    // Gives back a place taken by openStream(). A user's entry is erased when its count reaches
    // zero, so the map holds only users with open streams; an unknown uid changes nothing.
    void closeStream(const std::string& uid) {
        std::lock_guard lock(streamsMutex);
        auto found = streamsPerUser.find(uid);
        if (found == streamsPerUser.end()) return;
        if (--found->second == 0) streamsPerUser.erase(found);
        --streams;
    }

    void accept();

    // The trees that belong to their user as a whole ("userModels/{uid}/...").
    static std::vector<std::string> ownTrees() {
        return {"userModels", "videoModels", "fcmTokens", "userMessages"};
    }

    // Deletes in two steps whose order matters: the store's deletion, run inside
    // documents.removeAll(), fills `out`, and only then is the list of objects known that storage
    // must remove. Both the job queue's handler and the Api's user deleter come through here.
    DeletedUserData deleteUser(const std::string& uid) {
        DeletedUserData out;
        documents.removeAll([&] {
            out = store.deleteUser(uid, ownTrees());
            return out.documents;
        });
        storage.removeFiles(out.objects, uid);
        return out;
    }
};

} // namespace detail

// Adds nothing to ServerCore. Session takes a ServerCore by reference and so never has to name
// this nested type.
struct Server::Impl : detail::ServerCore {
    using ServerCore::ServerCore;
};

namespace {

// An upload's body, written to its object writer as it arrives, never held whole in memory.
struct UploadBody {
    // Beast's body type for UploadBody. The two flags carry the cause of a failed write out of the
    // parser, where only an error code gets through, to the completion handler in beginUpload().
    struct value_type {
        std::shared_ptr<ObjectWriter> writer;
        bool full = false;   // the disk was full
        bool failed = false; // another write error
    };
    // The interface Beast's parser expects of a body: init() once, put() for each piece as it
    // arrives, finish() at the end. It keeps a reference to the value_type inside the message.
    class reader {
      public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
        void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
        // Writes each buffer to the object writer and returns how many bytes were taken.
        // Exceptions are turned into error codes here so that they do not unwind through the
        // parser; the error stops the read, and the flag tells beginUpload() whether to answer 503
        // or 500.
        template <class Buffers> std::size_t put(const Buffers& buffers, beast::error_code& ec) {
            std::size_t n = 0;
            try {
                for (auto buffer : beast::buffers_range_ref(buffers)) {
                    body_.writer->write(static_cast<const char*>(buffer.data()), buffer.size());
                    n += buffer.size();
                }
                ec = {};
            } catch (const StorageFull&) {
                body_.full = true;
                ec = boost::system::errc::make_error_code(boost::system::errc::no_space_on_device);
            } catch (const std::exception&) {
                body_.failed = true;
                ec = net::error::fault;
            }
            return n;
        }
        // The end of the body does not complete the object: the writer is only handed on, by
        // dispatch(), as part of the request.
        void finish(beast::error_code& ec) { ec = {}; }

      private:
        value_type& body_;
    };
};

// What a download sends per write: a slow reader holds this much of the server's memory, not the file.
constexpr std::size_t downloadChunk = 64 * 1024;

// One connection: requests in turn (keep-alive), or a listener stream once it asked for one.
class Session : public std::enable_shared_from_this<Session> {
  public:
    // Counts itself for as long as the object exists. remote_endpoint() fails when the peer has
    // already gone; the address then stays empty and the first read finds the connection ended.
    Session(tcp::socket&& socket, detail::ServerCore& server, bool overflow)
        : stream_(std::move(socket)), server_(server), overflow_(overflow) {
        ++server_.connections;
        beast::error_code ec;
        auto peer = stream_.socket().remote_endpoint(ec);
        if (!ec) clientAddress_ = peer.address().to_string();
    }
    // Runs when the last handler holding the session is gone. The listener is still set here only
    // when endStream() never ran, as when the server stops; the stream place is given back here in
    // every case.
    ~Session() {
        if (listener_) server_.documents.removeListener(*listener_);
        if (!streamUid_.empty()) server_.closeStream(streamUid_);
        --server_.connections;
    }

    // Separate from the constructor because shared_from_this() works only once a shared_ptr owns
    // the object. From here on the handlers run on the socket's strand, one at a time, which is
    // why the members need no mutex.
    void start() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
    }

  private:
    void readHeader() {
        const auto& o = server_.options;
        buffer_.max_size(o.maxHeaderBytes + 64 * 1024);
        // A Beast parser serves one message, so each request gets a new one. buffer_ is kept on
        // purpose: it may already hold the first bytes of the next request on the same connection.
        header_.emplace();
        rules::configure(*header_, o);
        // The first request must arrive within the header timeout; later ones may wait for the
        // idle timeout, since a kept-alive connection is allowed to rest between requests.
        double deadline = requests_ == 0 ? o.headerTimeoutSeconds : o.idleTimeoutSeconds;
        // A connection past the limit gets one quick request only.
        if (overflow_) deadline = std::min(deadline, 2.0);
        stream_.expires_after(seconds(deadline));
        http::async_read_header(
            stream_, buffer_, *header_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    // Decides from the header alone how the body will be read. The checks come first because
    // checkHeader() also sets `limit`, the size that both kinds of body parser are given below.
    void onHeader(beast::error_code ec) {
        if (ec) return failRead(ec);
        ++requests_;
        const auto& o = server_.options;
        std::size_t limit = 0;
        if (auto rejection = rules::checkHeader(*header_, o, limit))
            return reject(rejection->status, rejection->message);
        const auto& request = header_->get();
        // Copied out because the header parser is moved from and reset before the request is
        // dispatched, while write() still needs the method to recognize HEAD.
        method_ = std::string(request.method_string());
        target_ = std::string(request.target());
        keepAlive_ = request.keep_alive();
        if (overflow_) {
            // Health checks answer even when every connection is taken; anything else waits.
            keepAlive_ = false;
            if (target_ != "/healthz") {
                auto busy = Api::error(503, "UNAVAILABLE", "the server has too many connections");
                busy.headers.emplace_back("Retry-After", "1");
                return write(std::move(busy));
            }
        }

        // Must be decided before any body byte is read: Beast lets a header parser be turned into
        // one with another body type only until its body has begun.
        if (Api::isUpload(method_, target_)) return beginUpload(limit);
        body_.emplace(std::move(*header_));
        header_.reset();
        body_->body_limit(limit);
        // A request without a body is complete already, so it skips both the 100 Continue answer
        // and another read.
        if (body_->is_done()) return dispatch();
        continueThen([self = shared_from_this()] { self->readBody(); });
    }

    // Answers "100 Continue" when the client waits for it, then reads on.
    template <typename Next> void continueThen(Next next) {
        stream_.expires_after(seconds(server_.options.bodyTimeoutSeconds));
        // Either body_ or upload_ is set when this runs, never both; the Expect field is read from
        // whichever it is.
        const auto& fields = body_ ? body_->get().base() : upload_->get().base();
        if (iequals(fields[http::field::expect], "100-continue")) {
            // Static because the write goes on after this function has returned and the buffer
            // only points at the text.
            static const std::string continueLine = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(stream_, net::buffer(continueLine),
                             [self = shared_from_this(), next](beast::error_code ec, std::size_t) {
                                 if (ec) return self->close();
                                 next();
                             });
            return;
        }
        next();
    }

    void beginUpload(std::size_t limit) {
        const auto& fields = header_->get();
        HttpRequest header{method_,
                           target_,
                           std::string(fields[http::field::authorization]),
                           std::string(fields[http::field::content_type]),
                           {},
                           clientAddress_};
        std::optional<std::uint64_t> length;
        // Stays empty when the client sends no Content-Length, as with a chunked body; the Api
        // then has to decide without knowing the size.
        if (auto l = header_->content_length()) length = *l;
        // Asks the Api before reading the body, so a refused upload costs no transfer and no
        // storage. The result is either the refusal to send or the writer that takes the bytes.
        auto begun = server_.api->beginUpload(header, length);
        if (auto refusal = std::get_if<HttpResponse>(&begun)) {
            // The body was not read: it cannot frame a next request.
            keepAlive_ = false;
            return write(std::move(*refusal));
        }
        upload_.emplace(std::move(*header_));
        header_.reset();
        upload_->body_limit(limit);
        // Must be in place before the read below starts, because put() uses the writer without
        // checking it.
        upload_->get().body().writer = std::get<std::shared_ptr<ObjectWriter>>(std::move(begun));
        if (upload_->is_done()) return dispatch();
        // Reads ask for what the buffer can take; grown once here, a body comes in 64 KiB reads
        // rather than the few hundred bytes the header left room for.
        buffer_.reserve(std::min<std::size_t>(buffer_.max_size(), 64 * 1024));
        continueThen([self = shared_from_this()] {
            http::async_read(
                self->stream_, self->buffer_, *self->upload_, [self](beast::error_code ec, std::size_t) {
                    // The flags are looked at before `ec`: a failed write also sets an error code,
                    // which failRead() would treat like a fault of the connection. `full` is
                    // copied first because the reset destroys the body it lives in.
                    auto& body = self->upload_->get().body();
                    if (body.full || body.failed) {
                        bool full = body.full;
                        self->upload_.reset();
                        if (full) return self->reject(503, "the server has no room left to store this");
                        return self->reject(500, "internal error");
                    }
                    if (ec) {
                        self->upload_.reset();
                        return self->failRead(ec);
                    }
                    self->dispatch();
                });
        });
    }

    void readBody() {
        http::async_read(stream_, buffer_, *body_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->failRead(ec);
                             self->dispatch();
                         });
    }

    // Errors that the rules give an answer for, such as a broken limit, are answered before
    // closing. For the others the connection is just closed.
    void failRead(beast::error_code ec) {
        if (auto rejection = rules::rejectionFor(ec)) return reject(rejection->status, rejection->message);
        close();
    }

    // Answers an error and closes: what is left of the request cannot be trusted to frame the next one.
    void reject(int status, const std::string& message) {
        keepAlive_ = false;
        write(Api::error(status, Api::statusName(status), message));
    }

    // Builds the Api's view of a request from either parser's message, without the body. A header
    // the client did not send becomes an empty string.
    template <typename Fields> HttpRequest requestFrom(const Fields& message) {
        HttpRequest request;
        request.method = method_;
        request.target = target_;
        request.authorization = std::string(message[http::field::authorization]);
        request.contentType = std::string(message[http::field::content_type]);
        request.clientAddress = clientAddress_;
        request.range = std::string(message[http::field::range]);
        request.ifNoneMatch = std::string(message[http::field::if_none_match]);
        request.ifRange = std::string(message[http::field::if_range]);
        return request;
    }

    // Called once the request is complete. The body or the writer is moved out before its parser
    // is reset, which leaves the session ready for the next request.
    void dispatch() {
        HttpRequest request;
        if (upload_) {
            request = requestFrom(upload_->get());
            request.upload = std::move(upload_->get().body().writer);
            upload_.reset();
        } else {
            request = requestFrom(body_->get());
            request.body = std::move(body_->get().body());
            body_.reset();
        }
        ApiAction action = server_.api->handle(request);
        // Lets go of this session's hold on the writer before the answer goes out, so the upload
        // does not depend on how fast the client reads.
        request.upload.reset();
        if (auto response = std::get_if<HttpResponse>(&action)) return write(std::move(*response));
        if (auto download = std::get_if<Download>(&action)) return startDownload(std::move(*download));
        if (auto call = std::get_if<FunctionCall>(&action)) {
            // A function may take long, so it must not occupy a network thread. The response is
            // posted back to the strand because stream_ may be touched only there; the captured
            // `self` keeps the session alive meanwhile.
            net::post(*server_.functionPool, [self = shared_from_this(), call = std::move(*call)] {
                HttpResponse response = self->server_.api->callFunction(call);
                net::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
                    self->write(std::move(response));
                });
            });
            return;
        }
        startStream(std::get<ListenCall>(std::move(action)));
    }

    void write(HttpResponse response) {
        auto message = std::make_shared<http::response<http::string_body>>();
        message->version(11);
        message->result(static_cast<unsigned>(response.status));
        message->set(http::field::server, "lumo-server");
        message->set(http::field::content_type, response.contentType);
        message->set(http::field::cache_control, "no-store");
        message->set("X-Content-Type-Options", "nosniff");
        // set() replaces, so a header in the response wins over the default of the same name
        // above, for instance another Cache-Control.
        for (const auto& [name, value] : response.headers)
            message->set(name, value);
        message->body() = std::move(response.body);
        message->keep_alive(keepAlive_);
        // Derives Content-Length from the body and so has to come after the body has been moved
        // in. The HEAD branch takes over this finished header.
        message->prepare_payload();
        stream_.expires_after(seconds(server_.options.streamWriteTimeoutSeconds));
        if (method_ == "HEAD") {
            // The same header as GET (its Content-Length included), without the body.
            auto head = std::make_shared<http::response<http::empty_body>>(std::move(message->base()));
            http::async_write(stream_, *head,
                              [self = shared_from_this(), head](beast::error_code ec, std::size_t) {
                                  self->afterResponse(ec);
                              });
            return;
        }
        // The handler holds the message as well as the session: Beast reads from it until the
        // write has ended.
        http::async_write(stream_, *message,
                          [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
                              self->afterResponse(ec);
                          });
    }

    void afterResponse(beast::error_code ec) {
        if (ec || !keepAlive_) return close();
        readHeader();
    }

    // Downloads ------------------------------------------------------------------------------

    void startDownload(Download download) {
        // Sends only the header; the body follows in pieces from sendChunk(), which bypass Beast's
        // serializer. The Content-Length promised here is therefore kept by counting down
        // d.length. A 304 has no body and gets no length.
        auto header = std::make_shared<http::response<http::empty_body>>();
        header->version(11);
        header->result(static_cast<unsigned>(download.status));
        header->set(http::field::server, "lumo-server");
        for (const auto& [name, value] : download.headers)
            header->set(name, value);
        if (download.status != 304) header->content_length(static_cast<std::uint64_t>(download.length));
        header->keep_alive(keepAlive_);
        download_ = std::move(download);
        stream_.expires_after(seconds(server_.options.streamWriteTimeoutSeconds));
        http::async_write(stream_, *header,
                          [self = shared_from_this(), header](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              self->sendChunk();
                          });
    }

    // One step of the download loop: sendChunk() gets a piece, sendRead() writes it, and the
    // finished write calls sendChunk() again. Without a reader, or with nothing left, the response
    // is complete and the connection goes on to its next request if it is kept alive.
    void sendChunk() {
        auto& d = *download_;
        if (!d.reader || d.length == 0) {
            download_.reset();
            // Frees the 64 KiB buffer, so a connection resting between requests does not hold on
            // to it.
            chunk_.reset();
            return afterResponse({});
        }
        if (!chunk_) chunk_ = std::make_unique<char[]>(downloadChunk);
        // Never more than what is left: 150000 bytes go out as 65536, 65536 and 18928 when each
        // read returns all it was asked for.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(d.length, downloadChunk));
        if (server_.storage.folder().empty()) {
            // Bytes in remote storage: a read is a request of its own, which must not hold up the
            // network threads; it runs on the function pool and the sending goes on here.
            net::post(*server_.functionPool, [self = shared_from_this(), want] {
                std::size_t n = self->readChunk(want);
                net::post(self->stream_.get_executor(), [self, n] { self->sendRead(n); });
            });
            return;
        }
        sendRead(readChunk(want));
    }

    // Runs on a network thread or on the function pool, depending on where the bytes are. No write
    // is pending at that moment, so download_ and chunk_ are not used by anyone else. An exception
    // is logged and reported as 0, which sendRead() treats like an early end.
    std::size_t readChunk(std::size_t want) {
        auto& d = *download_;
        try {
            return d.reader->read(d.offset, chunk_.get(), want);
        } catch (const std::exception& e) {
            kit::log(std::string("lumo-server: download failed: ") + e.what());
            return 0;
        }
    }

    void sendRead(std::size_t n) {
        auto& d = *download_;
        if (n == 0) {
            // The file ended early or could not be read: the promised length cannot be kept.
            download_.reset();
            return close();
        }
        // Advances by what was read, not by what was asked for, so a short read is simply followed
        // by another. After 65536 of 150000 bytes, offset has grown by 65536 and length is 84464.
        d.offset += static_cast<std::int64_t>(n);
        d.length -= static_cast<std::int64_t>(n);
        stream_.expires_after(seconds(server_.options.streamWriteTimeoutSeconds));
        net::async_write(stream_, net::buffer(chunk_.get(), n),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) {
                                 self->download_.reset();
                                 return self->close();
                             }
                             self->sendChunk();
                         });
    }

    // Ends the sending side first, then closes, which makes pending operations complete with an
    // error. Cancelling the heartbeat matters too: its waiting handler holds the session and would
    // otherwise keep it alive until the timer ran out.
    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
        if (heartbeat_) heartbeat_->cancel();
    }

    // Listener stream -------------------------------------------------------------------------

    void startStream(ListenCall call) {
        if (!server_.openStream(call.uid)) {
            keepAlive_ = false;
            return write(Api::tooMany(server_.options.heartbeatSeconds, "too many open listeners"));
        }
        // Set only after openStream() said yes, because the destructor gives back a place whenever
        // this is not empty.
        streamUid_ = call.uid;
        streamStarted_ = lastEvent_ = std::chrono::steady_clock::now();
        // No Content-Length and no chunking: the stream ends when the connection does.
        queue_.push_back(std::make_shared<const std::string>(
            "HTTP/1.1 200 OK\r\nServer: lumo-server\r\nContent-Type: text/event-stream\r\n"
            "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n"
            "X-Accel-Buffering: no\r\n\r\n"));
        // The callback is kept by Documents until the listener is removed, and it is the session
        // that removes it. A shared pointer in it would keep the session alive through its own
        // listener.
        std::weak_ptr<Session> weak = shared_from_this();
        auto executor = stream_.get_executor();
        try {
            listener_ = server_.documents.listenEncoded(
                call.target,
                [weak, executor](const std::shared_ptr<const std::string>& text) {
                    if (weak.expired()) return;
                    // The callback may come from another thread, so the event is posted to the
                    // strand that owns queue_. It runs after startStream() has returned, by which
                    // time the response header is already first in the queue.
                    net::post(executor, [weak, text] {
                        if (auto self = weak.lock()) {
                            self->lastEvent_ = std::chrono::steady_clock::now();
                            self->send(text);
                        }
                    });
                },
                call.requiredUserId);
        } catch (const std::exception& e) {
            kit::log(std::string("lumo-server: listen failed: ") + e.what());
            // The header is queued already, so the failure is told as an event instead of a
            // status. closing_ then ends the stream once both have been written.
            send(Api::errorEvent("INTERNAL", "internal error"));
            closing_ = true;
        }
        // Any byte or the end from the client ends the stream; nothing else is expected from it.
        // The idle and lifetime limits are kept by the heartbeat.
        stream_.expires_never();
        stream_.async_read_some(
            net::buffer(probe_),
            [self = shared_from_this()](beast::error_code, std::size_t) { self->endStream(); });
        heartbeat_.emplace(stream_.get_executor());
        scheduleHeartbeat();
        writeNext();
    }

    void send(std::string text) { send(std::make_shared<const std::string>(std::move(text))); }

    // Adds one event, or ends the stream of a client that has fallen too far behind. The entry
    // being written still counts: with a limit of 3, one being written and two waiting are
    // allowed, and a fourth ends the stream.
    void send(std::shared_ptr<const std::string> text) {
        if (ended_) return;
        if (queue_.size() >= server_.options.maxQueuedEvents) {
            // The client is not reading; holding ever more snapshots for it would only eat memory.
            return endStream();
        }
        queue_.push_back(std::move(text));
        writeNext();
    }

    // Sends the queue one entry at a time, since two async_write calls on one stream must not
    // overlap. An entry stays at the front until its write has finished, because the buffer points
    // into it. Once the queue is empty, a stream marked as closing ends here.
    void writeNext() {
        if (writing_ || ended_) return;
        if (queue_.empty()) {
            if (closing_) endStream();
            return;
        }
        writing_ = true;
        stream_.expires_after(seconds(server_.options.streamWriteTimeoutSeconds));
        net::async_write(stream_, net::buffer(*queue_.front()),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->writing_ = false;
                             if (ec) return self->endStream();
                             self->queue_.pop_front();
                             self->writeNext();
                         });
    }

    // Waits for whichever comes first: the next heartbeat, the idle limit or the lifetime limit.
    // With a heartbeat of 30 s and an idle limit of 300 s, a stream whose last event was 290 s ago
    // wakes after 10 s.
    void scheduleHeartbeat() {
        const auto& o = server_.options;
        auto now = std::chrono::steady_clock::now();
        auto idleEnd = lastEvent_ + seconds(o.streamIdleSeconds);
        auto lifeEnd = streamStarted_ + seconds(o.streamLifetimeSeconds);
        auto next = std::min({now + seconds(o.heartbeatSeconds), idleEnd, lifeEnd});
        heartbeat_->expires_at(next);
        heartbeat_->async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->ended_) return;
            const auto& o = self->server_.options;
            auto now = std::chrono::steady_clock::now();
            // Ended quietly: the client reconnects and gets the current state again.
            if (now >= self->lastEvent_ + seconds(o.streamIdleSeconds) ||
                now >= self->streamStarted_ + seconds(o.streamLifetimeSeconds)) {
                // What is queued is still delivered: if a write is running, writeNext() ends the
                // stream when the queue is empty. The timer is not set again.
                self->closing_ = true;
                if (!self->writing_ && self->queue_.empty()) self->endStream();
                return;
            }
            // A line beginning with a colon is a comment in an event stream, which clients ignore.
            // It is not needed while events are waiting to be sent, and it does not move
            // lastEvent_, so heartbeats never extend the idle limit.
            if (self->queue_.empty()) self->send(": keep-alive\n\n");
            self->scheduleHeartbeat();
        });
    }

    // Reached from the client's side, a failed write, a full queue or the heartbeat, possibly more
    // than once, so only the first call acts. Events already posted to the strand are dropped by
    // the ended_ check in send().
    void endStream() {
        if (ended_) return;
        ended_ = true;
        if (listener_) {
            server_.documents.removeListener(*listener_);
            listener_.reset();
        }
        close();
    }

    beast::tcp_stream stream_;
    detail::ServerCore& server_;
    bool overflow_ = false;
    std::string clientAddress_;
    beast::flat_buffer buffer_;
    // One parser for each stage of a request: header_ first, then body_ or upload_, into which it
    // is moved. All three are empty while a request is being answered.
    std::optional<http::request_parser<http::empty_body>> header_;
    std::optional<http::request_parser<http::string_body>> body_;
    std::optional<http::request_parser<UploadBody>> upload_;
    std::string method_, target_;
    bool keepAlive_ = false;
    std::size_t requests_ = 0;

    std::optional<Download> download_;
    std::unique_ptr<char[]> chunk_;

    std::string streamUid_;
    std::optional<Documents::ListenerId> listener_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    bool writing_ = false, ended_ = false, closing_ = false;
    std::optional<net::steady_timer> heartbeat_;
    // lastEvent_ moves only when a document event arrives, which makes the idle limit measure
    // silence from the documents.
    std::chrono::steady_clock::time_point streamStarted_, lastEvent_;
    char probe_[1];
};

} // namespace

// Accepts one socket and then calls itself again, so there is one accept outstanding at most. Each
// socket gets a new strand as its executor, which keeps the handlers of its session from running
// at the same time.
void detail::ServerCore::accept() {
    acceptor->async_accept(net::make_strand(*io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
        if (ec == net::error::no_descriptors || ec.value() == ENFILE || ec == net::error::no_buffer_space ||
            ec == net::error::no_memory) {
            // Out of descriptors: accepting again at once would fail again and spin. The waiting
            // clients stay in the backlog until connections close.
            acceptBackoff = acceptBackoff == 0 ? 0.05 : std::min(acceptBackoff * 2, 1.0);
            acceptPause->expires_after(seconds(acceptBackoff));
            acceptPause->async_wait([this](beast::error_code waited) {
                if (!waited && acceptor->is_open()) accept();
            });
            return;
        }
        acceptBackoff = 0;
        if (!ec) {
            // With a single accept outstanding, no other connection can be added between this read
            // and the new session's own increment; sessions ending meanwhile only lower the count.
            // For maxConnections = 1000, a count of 1000 to 1063 gives an overflow session, and
            // from 1064 on the socket is closed at once.
            std::size_t open = connections.load();
            if (open >= options.maxConnections + overflowConnections) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                beast::error_code ignored;
                // Small events must leave at once: Nagle plus delayed ACK would hold them ~40 ms.
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<Session>(std::move(socket), *this, open >= options.maxConnections)->start();
            }
        }
        accept();
    });
}

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() {
    stop();
}

FunctionRegistry& Server::functions() {
    return impl_->functions;
}
Documents& Server::documents() {
    return impl_->documents;
}
ObjectStore& Server::storage() {
    return impl_->storage;
}
JobQueue& Server::jobs() {
    return impl_->jobs;
}
Store& Server::store() {
    return impl_->store;
}
// Its baseURL is filled in by start(), once the bound port is known.
FunctionContext& Server::functionContext() {
    return impl_->context;
}
// 0 before the first start(); it keeps its last value after stop().
unsigned short Server::port() const {
    return impl_->boundPort;
}
const std::string& Server::address() const {
    return impl_->boundAddress;
}

const std::optional<std::string>& Server::recovered() const {
    return impl_->recovered;
}

DeletedUserData Server::deleteUser(const std::string& uid) {
    return impl_->deleteUser(uid);
}

std::size_t Server::openStreams() const {
    std::lock_guard lock(impl_->streamsMutex);
    return impl_->streams;
}

std::string Server::baseURL() const {
    if (!impl_->options.publicURL.empty()) return impl_->options.publicURL;
    std::string host = impl_->boundAddress;
    if (host == "0.0.0.0") host = "127.0.0.1";
    if (host == "::") host = "::1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(impl_->boundPort);
}

// Tasks run inside start(), in the order they were added, when the port is bound and the stored
// addresses are up to date but no request has been accepted. An exception from one of them leaves
// start() with it.
void Server::beforeServing(std::function<void()> task) {
    impl_->beforeServing.push_back(std::move(task));
}

// Calling it while running only returns the port. The io_context, pool and acceptor are made anew
// because stop() destroys them. The steps depend on each other: the bound port gives the base URL,
// which the stored addresses, the storage and the Api need before the first request.
unsigned short Server::start() {
    Impl& d = *impl_;
    if (d.running) return d.boundPort;
    d.io = std::make_unique<net::io_context>(d.options.networkThreads);
    d.functionPool =
        std::make_unique<net::thread_pool>(static_cast<std::size_t>(std::max(1, d.options.functionThreads)));
    auto address = net::ip::make_address(d.options.bindAddress);
    d.acceptor = std::make_unique<tcp::acceptor>(*d.io);
    d.acceptPause = std::make_unique<net::steady_timer>(*d.io);
    // Reports failure instead of throwing, so the caller can try another port. An acceptor left
    // open by an earlier try is closed first, and the address reuse option must be set before
    // binding to have effect.
    auto bind = [&](unsigned short port) {
        tcp::endpoint endpoint(address, port);
        if (d.acceptor->is_open()) d.acceptor->close();
        d.acceptor->open(endpoint.protocol());
        d.acceptor->set_option(net::socket_base::reuse_address(true));
        beast::error_code ec;
        d.acceptor->bind(endpoint, ec);
        return !ec;
    };
    bool bound = false;
    const bool shared = d.store.shared();
    // Addresses kept in a shared store must hold for all its servers, and the address one of them
    // is bound to would not.
    if (shared && d.options.publicURL.empty())
        throw std::runtime_error("several servers share " + d.store.description() +
                                 ": give --public-url, the address clients reach them under");
    if (d.options.port == 0 && d.options.keepPort && !shared) {
        // The last port of this data folder, when it is still free.
        auto last = d.store.meta("port");
        // atoi gives 0 for text that is no number, and the range check then skips it, so a bad
        // stored value only means that a new port is picked.
        int port = last ? std::atoi(last->c_str()) : 0;
        if (port > 0 && port < 65536) bound = bind(static_cast<unsigned short>(port));
    }
    // Tries the configured port when the remembered one was not used or is taken; 0 lets the
    // system choose a free one.
    if (!bound && !bind(d.options.port)) {
        tcp::endpoint endpoint(address, d.options.port);
        d.acceptor->bind(endpoint); // throws with the reason
    }
    d.acceptor->listen(net::socket_base::max_listen_connections);
    // Read back from the socket, because with port 0 the real number is known only after binding.
    d.boundAddress = d.acceptor->local_endpoint().address().to_string();
    d.boundPort = d.acceptor->local_endpoint().port();

    d.context.baseURL = baseURL();
    // Documents keep absolute download addresses. When this folder is served under another address
    // than last time (another port, a new public URL), the stored ones are moved over once, here,
    // before anyone reads them.
    if (auto origin = d.store.meta("origin"); origin && *origin != d.context.baseURL) {
        auto changed = d.store.rewriteStorageOrigin(*origin, d.context.baseURL);
        // stderr: the first line on stdout belongs to the "listening on" announcement.
        if (changed > 0)
            std::fprintf(stderr, "lumo-server: moved the stored addresses of %lld documents from %s to %s\n",
                         static_cast<long long>(changed), origin->c_str(), d.context.baseURL.c_str());
    }
    // Recorded after the rewrite: if that throws, the old origin stays in the store and the next
    // start tries again.
    d.store.setMeta("origin", d.context.baseURL);
    // In a shared store the servers would overwrite each other's port.
    if (!shared) d.store.setMeta("port", std::to_string(d.boundPort));
    d.storage.setBaseURL(d.context.baseURL);
    d.documents.setEncoder(&Api::snapshotEvent);
    d.api = std::make_unique<Api>(d.store, d.accounts, d.documents, d.storage, d.functions, d.context,
                                  d.options.config);
    d.api->setLimits(d.options);
    d.api->setUserDeleter([&d](const std::string& uid) {
        // A job of this user still running finds the account gone when it ends: the job queue
        // then removes what it wrote meanwhile, and its objects are refused outright.
        auto removed = d.deleteUser(uid);
        kit::log("lumo-server: deleted the data of a user: " + std::to_string(removed.documents.size()) +
                 " documents, " + std::to_string(removed.objects.size()) + " objects, " +
                 std::to_string(removed.jobs) + " pending jobs");
        return removed;
    });
    // Connections that come meanwhile wait in the listen queue.
    for (const auto& task : d.beforeServing)
        task();
    d.documents.watchOtherServers(*d.io);
    d.jobs.start();
    // Queues the first accept before the threads start: run() returns as soon as an io_context has
    // no work, and the pending accept keeps it busy.
    d.accept();
    for (int i = 0; i < std::max(1, d.options.networkThreads); ++i)
        d.threads.emplace_back([&d] { d.io->run(); });
    d.running = true;
    return d.boundPort;
}

// Shuts down in the order in which things depend on each other. Does nothing when the server is
// not running, so the destructor can call it after an explicit stop().
void Server::stop() {
    Impl& d = *impl_;
    if (!d.running) return;
    d.running = false;
    d.documents.stopWatching();
    // Makes run() return after the handlers now executing. Those not yet run stay stored in the
    // io_context, along with the sessions they hold.
    d.io->stop();
    for (auto& t : d.threads)
        t.join();
    d.threads.clear();
    // Waits for the functions still running. They post their responses to the io_context, which
    // therefore has to exist until this returns, although nothing runs those responses any more.
    d.functionPool->join();
    d.jobs.stop();
    // Sessions still held by unrun handlers end here, while the documents are alive.
    d.acceptor.reset();
    d.acceptPause.reset();
    d.io.reset();
    d.functionPool.reset();
}

} // namespace server
