#include "Server/Server.h"

#include "Kit/Foundation/DamagedFile.h"
#include "Kit/Foundation/Log.h"
#include "Server/Accounts.h"
#include "Server/Api.h"
#include "Server/DataFolderLock.h"
#include "Server/Documents.h"
#include "Server/FunctionRegistry.h"
#include "Server/HttpRules.h"
#include "Server/JobQueue.h"
#include "Server/ObjectStore.h"
#include "Server/Store.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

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

std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

bool iequals(beast::string_view a, beast::string_view b) {
    return beast::iequals(a, b);
}

} // namespace

namespace detail {

struct ServerCore {
    ServerOptions options;
    // Before the store: nobody else may open it while this server runs.
    DataFolderLock folderLock;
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

    std::atomic<std::size_t> connections{0};
    mutable std::mutex streamsMutex;
    std::map<std::string, std::size_t> streamsPerUser;
    std::size_t streams = 0;

    std::string boundAddress;
    unsigned short boundPort = 0;
    bool running = false;

    // Declared last: destroyed first, so pending handlers (and the sessions they hold) go away
    // while the documents and store they use still exist.
    std::unique_ptr<net::thread_pool> functionPool;
    std::unique_ptr<net::io_context> io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;

    explicit ServerCore(ServerOptions o)
        : options(prepare(std::move(o))), folderLock(options.dataFolder),
          storeOwner(openStore(options, recovered)), store(*storeOwner),
          storage(store, options.dataFolder / "objects", "") {
        jobs.setRetryPolicy({options.jobMaxAttempts, options.jobRetrySeconds, options.jobMaxRetrySeconds});
        // "purge" rather than "uid": the deletion of pending jobs by uid must not take this one.
        jobs.addHandler("server.purgeUser", [this](const cloud::Value& payload) {
            const std::string& uid = payload["purge"].asString();
            if (!uid.empty()) deleteUser(uid);
        });
        functions.add(
            "queuePosition",
            [this](const std::string&, const cloud::Value& data, FunctionContext&) -> FunctionResult {
                const cloud::Value& name = data["function"];
                if (!data.isMap() || !name.isString() || !functions.contains(name.asString()))
                    return FunctionError::invalidArgument("\"function\" must name a callable of this server");
                std::int64_t ahead = functions.inFlight(name.asString());
                auto kinds = functions.jobKindsOf(name.asString());
                if (!kinds.empty()) ahead += store.dueJobCount(kinds);
                return cloud::Value::Map{{"function", name.asString()},
                                         {"ahead", cloud::Value(static_cast<long long>(ahead))}};
            });
    }

    static ServerOptions prepare(ServerOptions o) {
        std::filesystem::create_directories(o.dataFolder);
        return o;
    }

    // The store, or with options.recover a fresh one after the damaged store and its objects were
    // moved into DIR/damaged-STAMP/ (nothing is deleted).
    static std::unique_ptr<Store> openStore(const ServerOptions& options,
                                            std::optional<std::string>& recovered) {
        const auto file = options.dataFolder / "lumo.sqlite";
        try {
            return std::make_unique<Store>(file);
        } catch (const DamagedStore& damage) {
            if (!options.recover) throw;
            auto aside = options.dataFolder / ("damaged-" + kit::DamagedFile::stamp());
            for (int n = 2; std::filesystem::exists(aside); ++n)
                aside =
                    options.dataFolder / ("damaged-" + kit::DamagedFile::stamp() + "-" + std::to_string(n));
            std::filesystem::create_directories(aside);
            for (const char* name :
                 {"lumo.sqlite", "lumo.sqlite-wal", "lumo.sqlite-shm", "lumo.sqlite-journal", "objects"}) {
                auto from = options.dataFolder / name;
                if (std::filesystem::exists(std::filesystem::symlink_status(from)))
                    std::filesystem::rename(from, aside / name);
            }
            recovered = std::string(damage.what()) + "; moved to " + aside.string();
            return std::make_unique<Store>(file);
        }
    }

    bool openStream(const std::string& uid) {
        std::lock_guard lock(streamsMutex);
        auto& count = streamsPerUser[uid];
        if (count >= options.maxStreamsPerUser) return false;
        ++count;
        ++streams;
        return true;
    }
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

struct Server::Impl : detail::ServerCore {
    using ServerCore::ServerCore;
};

namespace {

// One connection: requests in turn (keep-alive), or a listener stream once it asked for one.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket&& socket, detail::ServerCore& server) : stream_(std::move(socket)), server_(server) {
        ++server_.connections;
    }
    ~Session() {
        if (listener_) server_.documents.removeListener(*listener_);
        if (!streamUid_.empty()) server_.closeStream(streamUid_);
        --server_.connections;
    }

    void start() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
    }

  private:
    void readHeader() {
        const auto& o = server_.options;
        buffer_.max_size(o.maxHeaderBytes + 64 * 1024);
        header_.emplace();
        rules::configure(*header_, o);
        stream_.expires_after(seconds(requests_ == 0 ? o.headerTimeoutSeconds : o.idleTimeoutSeconds));
        http::async_read_header(
            stream_, buffer_, *header_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        if (ec) return failRead(ec);
        ++requests_;
        const auto& o = server_.options;
        std::size_t limit = 0;
        if (auto rejection = rules::checkHeader(*header_, o, limit))
            return reject(rejection->status, rejection->message);
        const auto& request = header_->get();
        method_ = std::string(request.method_string());
        target_ = std::string(request.target());
        keepAlive_ = request.keep_alive();

        body_.emplace(std::move(*header_));
        header_.reset();
        body_->body_limit(limit);
        if (body_->is_done()) return dispatch();

        stream_.expires_after(seconds(o.bodyTimeoutSeconds));
        if (iequals(body_->get()[http::field::expect], "100-continue")) {
            static const std::string continueLine = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(stream_, net::buffer(continueLine),
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return self->close();
                                 self->readBody();
                             });
            return;
        }
        readBody();
    }

    void readBody() {
        http::async_read(stream_, buffer_, *body_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->failRead(ec);
                             self->dispatch();
                         });
    }

    void failRead(beast::error_code ec) {
        if (auto rejection = rules::rejectionFor(ec)) return reject(rejection->status, rejection->message);
        close();
    }

    // Answers an error and closes: what is left of the request cannot be trusted to frame the next one.
    void reject(int status, const std::string& message) {
        keepAlive_ = false;
        write(Api::error(status, Api::statusName(status), message));
    }

    void dispatch() {
        const auto& message = body_->get();
        HttpRequest request{method_, target_, std::string(message[http::field::authorization]),
                            std::string(message[http::field::content_type]), std::move(body_->get().body())};
        body_.reset();
        ApiAction action = server_.api->handle(request);
        if (auto response = std::get_if<HttpResponse>(&action)) return write(std::move(*response));
        if (auto call = std::get_if<FunctionCall>(&action)) {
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
        for (const auto& [name, value] : response.headers)
            message->set(name, value);
        message->body() = std::move(response.body);
        message->keep_alive(keepAlive_);
        message->prepare_payload();
        stream_.expires_after(seconds(server_.options.streamWriteTimeoutSeconds));
        http::async_write(stream_, *message,
                          [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
                              if (ec || !self->keepAlive_) return self->close();
                              self->readHeader();
                          });
    }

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
            return write(Api::error(429, "RESOURCE_EXHAUSTED", "too many open listeners"));
        }
        streamUid_ = call.uid;
        // No Content-Length and no chunking: the stream ends when the connection does.
        queue_.push_back(std::make_shared<const std::string>(
            "HTTP/1.1 200 OK\r\nServer: lumo-server\r\nContent-Type: text/event-stream\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\nX-Accel-Buffering: no\r\n\r\n"));
        std::weak_ptr<Session> weak = shared_from_this();
        auto executor = stream_.get_executor();
        try {
            listener_ = server_.documents.listenEncoded(
                call.target,
                [weak, executor](const std::shared_ptr<const std::string>& text) {
                    if (weak.expired()) return;
                    net::post(executor, [weak, text] {
                        if (auto self = weak.lock()) self->send(text);
                    });
                },
                call.requiredUserId);
        } catch (const std::exception& e) {
            kit::log(std::string("lumo-server: listen failed: ") + e.what());
            send(Api::errorEvent("INTERNAL", "internal error"));
            closing_ = true;
        }
        // Any byte or the end from the client ends the stream; nothing else is expected from it.
        stream_.expires_never();
        stream_.async_read_some(
            net::buffer(probe_),
            [self = shared_from_this()](beast::error_code, std::size_t) { self->endStream(); });
        heartbeat_.emplace(stream_.get_executor());
        scheduleHeartbeat();
        writeNext();
    }

    void send(std::string text) { send(std::make_shared<const std::string>(std::move(text))); }

    void send(std::shared_ptr<const std::string> text) {
        if (ended_) return;
        if (queue_.size() >= server_.options.maxQueuedEvents) {
            // The client is not reading; holding ever more snapshots for it would only eat memory.
            return endStream();
        }
        queue_.push_back(std::move(text));
        writeNext();
    }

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

    void scheduleHeartbeat() {
        heartbeat_->expires_after(seconds(server_.options.heartbeatSeconds));
        heartbeat_->async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->ended_) return;
            if (self->queue_.empty()) self->send(": keep-alive\n\n");
            self->scheduleHeartbeat();
        });
    }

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
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> header_;
    std::optional<http::request_parser<http::string_body>> body_;
    std::string method_, target_;
    bool keepAlive_ = false;
    std::size_t requests_ = 0;

    std::string streamUid_;
    std::optional<Documents::ListenerId> listener_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    bool writing_ = false, ended_ = false, closing_ = false;
    std::optional<net::steady_timer> heartbeat_;
    char probe_[1];
};

} // namespace

void detail::ServerCore::accept() {
    acceptor->async_accept(net::make_strand(*io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
        if (!ec) {
            if (connections.load() >= options.maxConnections) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                beast::error_code ignored;
                // Small events must leave at once: Nagle plus delayed ACK would hold them ~40 ms.
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<Session>(std::move(socket), *this)->start();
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
FunctionContext& Server::functionContext() {
    return impl_->context;
}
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

unsigned short Server::start() {
    Impl& d = *impl_;
    if (d.running) return d.boundPort;
    d.io = std::make_unique<net::io_context>(d.options.networkThreads);
    d.functionPool =
        std::make_unique<net::thread_pool>(static_cast<std::size_t>(std::max(1, d.options.functionThreads)));
    auto address = net::ip::make_address(d.options.bindAddress);
    d.acceptor = std::make_unique<tcp::acceptor>(*d.io);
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
    if (d.options.port == 0 && d.options.keepPort) {
        // The last port of this data folder, when it is still free.
        auto last = d.store.meta("port");
        int port = last ? std::atoi(last->c_str()) : 0;
        if (port > 0 && port < 65536) bound = bind(static_cast<unsigned short>(port));
    }
    if (!bound && !bind(d.options.port)) {
        tcp::endpoint endpoint(address, d.options.port);
        d.acceptor->bind(endpoint); // throws with the reason
    }
    d.acceptor->listen(net::socket_base::max_listen_connections);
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
    d.store.setMeta("origin", d.context.baseURL);
    d.store.setMeta("port", std::to_string(d.boundPort));
    d.storage.setBaseURL(d.context.baseURL);
    d.documents.setEncoder(&Api::snapshotEvent);
    d.api = std::make_unique<Api>(d.store, d.accounts, d.documents, d.storage, d.functions, d.context,
                                  d.options.config);
    d.api->setUserDeleter([&d](const std::string& uid) {
        auto removed = d.deleteUser(uid);
        // A job of this user that was running meanwhile may still write; a second pass after it
        // (the job thread runs one job at a time) takes whatever it left.
        d.jobs.enqueue("server.purgeUser", cloud::Value::Map{{"purge", uid}});
        kit::log("lumo-server: deleted the data of a user: " + std::to_string(removed.documents.size()) +
                 " documents, " + std::to_string(removed.objects.size()) + " objects, " +
                 std::to_string(removed.jobs) + " pending jobs");
        return removed;
    });
    d.jobs.start();
    d.accept();
    for (int i = 0; i < std::max(1, d.options.networkThreads); ++i)
        d.threads.emplace_back([&d] { d.io->run(); });
    d.running = true;
    return d.boundPort;
}

void Server::stop() {
    Impl& d = *impl_;
    if (!d.running) return;
    d.running = false;
    d.io->stop();
    for (auto& t : d.threads)
        t.join();
    d.threads.clear();
    d.functionPool->join();
    d.jobs.stop();
    // Sessions still held by unrun handlers end here, while the documents are alive.
    d.acceptor.reset();
    d.io.reset();
    d.functionPool.reset();
}

} // namespace server
