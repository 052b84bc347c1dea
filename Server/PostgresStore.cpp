/*
 * Keeps the server's data in a PostgreSQL database that several servers may share. Reads go
 * through Pool::read and writes through Pool::transaction, so a write and the notifications it
 * sends commit together or not at all, and its closure may run more than once. Transaction-level
 * advisory locks order work that row locks cannot cover: one path's decisions, an account's
 * deletion against its new objects and jobs, and the claims of one job owner. Document changes go
 * out with pg_notify; a ChangeWatcher on a connection of its own receives those of other servers
 * and passes them to the ChangeFeed. Migrations run in the constructor, before any other use.
 */
#include "Server/PostgresStore.h"

#include "Cloud/Json.h"
#include "Kit/Foundation/Log.h"
#include "Server/Crypto.h"
#include "Server/JsonText.h"
#include "Server/PgConnection.h"
#include "Server/StoreValues.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace server {

using storevalues::decodeFields;
using storevalues::now;
using storevalues::ownerOf;
using storevalues::rewritePrefix;

namespace {

// Numbered migrations: entry i takes the schema from version i to i + 1. Append only. Paths sort
// and compare byte by byte ("C"), as in the SQLite store, whatever the database's collation.
const char* const migrations[] = {
    R"sql(
    CREATE TABLE users (
        uid text PRIMARY KEY,
        token_hash text NOT NULL UNIQUE,
        created double precision NOT NULL
    );
    CREATE SEQUENCE document_versions;
    CREATE TABLE documents (
        path text COLLATE "C" PRIMARY KEY,
        parent text COLLATE "C" NOT NULL,
        fields text NOT NULL,
        -- the fields' "userId" when it is a text, for deleting a user's data
        user_id text NOT NULL DEFAULT '',
        version bigint NOT NULL,
        updated double precision NOT NULL
    );
    CREATE INDEX documents_parent ON documents(parent, path);
    CREATE INDEX documents_user ON documents(user_id) WHERE user_id <> '';
    CREATE TABLE objects (
        path text COLLATE "C" PRIMARY KEY,
        content_type text NOT NULL,
        size bigint NOT NULL,
        download_token text NOT NULL DEFAULT '',
        token_hash text NOT NULL DEFAULT '',
        generation text NOT NULL DEFAULT '',
        updated double precision NOT NULL
    );
    CREATE TABLE analytics_events (
        id bigserial PRIMARY KEY,
        uid text NOT NULL,
        name text NOT NULL,
        parameters text NOT NULL,
        created double precision NOT NULL
    );
    CREATE INDEX analytics_events_uid ON analytics_events(uid);
    CREATE TABLE user_properties (
        uid text NOT NULL,
        name text NOT NULL,
        value text NOT NULL,
        updated double precision NOT NULL,
        PRIMARY KEY (uid, name)
    );
    CREATE TABLE jobs (
        id bigserial PRIMARY KEY,
        kind text NOT NULL,
        payload text NOT NULL,
        run_at double precision NOT NULL,
        state text NOT NULL,
        attempts integer NOT NULL DEFAULT 0,
        last_error text NOT NULL DEFAULT '',
        owner text NOT NULL DEFAULT '',
        lease_until double precision NOT NULL DEFAULT 0
    );
    CREATE INDEX jobs_due ON jobs(state, run_at);
    CREATE INDEX jobs_owner ON jobs(owner, state);
    CREATE SEQUENCE job_turn_numbers;
    CREATE TABLE job_turns (
        owner text PRIMARY KEY,
        last_turn bigint NOT NULL
    );
    CREATE TABLE limit_counters (
        key text PRIMARY KEY,
        window_start double precision NOT NULL,
        hits bigint NOT NULL
    );
    CREATE TABLE deleted_users (
        uid_hash text PRIMARY KEY,
        deleted double precision NOT NULL
    );
    CREATE TABLE meta (
        key text PRIMARY KEY,
        value text NOT NULL
    );
    )sql",
};

// Taken while migrating, so servers that start together migrate one after the other.
constexpr std::int64_t migrationLock = 0x6c756d6f6d696772; // "lumomigr"

// ChangeWatcher::listen() spells this name out in its LISTEN statement, so the two must change
// together.
const char* const channel = "lumo_documents";
// PostgreSQL refuses a payload of 8000 bytes or more; a longer path is announced as "read
// everything again".
constexpr std::size_t maxNotifiedPath = 7000;
// More documents than this in one transaction are announced as one "read everything again".
constexpr std::size_t maxNotificationsPerWrite = 1000;

// The JSON text kept in documents.fields, which decodeFields reads back.
std::string encodeFields(const cloud::Fields& fields) {
    return jsonText(cloud::Value(cloud::Value::Map(fields)));
}

// A missing "userId", or one that is not a text, gives an empty string. The partial index on
// user_id leaves such rows out, and deleteUser() then finds the document only by its path.
std::string userIdOf(const cloud::Fields& fields) {
    auto found = fields.find("userId");
    return found != fields.end() && found->second.isString() ? found->second.asString() : std::string();
}

// Free text (an error message) may carry bytes PostgreSQL would refuse.
std::string validText(const std::string& text) {
    if (isValidUtf8(text)) return text;
    std::string out;
    for (unsigned char c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A payload is "INSTANCE VERSION PATH"; PATH "*" means "read everything again".
std::string payloadPath(const std::string& path) {
    // Sizes are in bytes: a path of 7000 is sent as it is, one of 7001 as "*". The margin below
    // PostgreSQL's limit leaves room for the instance and the version in front.
    return path.size() > maxNotifiedPath ? std::string("*") : path;
}

// Reads columns by position, so each query that feeds it must select id, kind, payload, run_at,
// attempts, owner in this order. A payload that does not parse becomes a default Value instead of
// an error.
JobRecord jobFrom(const pg::Result& r, int row) {
    return JobRecord{r.integer(row, 0),
                     r.text(row, 1),
                     cloud::json::parseValue(r.text(row, 2)).value_or(cloud::Value()),
                     r.real(row, 3),
                     static_cast<int>(r.integer(row, 4)),
                     r.text(row, 5)};
}

// The one connection of a server that listens for the changes other servers make. Driven from the
// server's io_context (its socket in the event loop); it comes back after a drop with a growing
// wait, and then asks for everything to be read again (notifications meanwhile are lost).
class ChangeWatcher : public std::enable_shared_from_this<ChangeWatcher> {
  public:
    // Nothing is connected yet. The target is copied, so the watcher does not depend on the pool's
    // lifetime. start() needs the object to be owned by a shared_ptr already, because its handlers
    // take shared_from_this().
    ChangeWatcher(boost::asio::io_context& io, const pg::Target& target, std::string instance,
                  ChangeFeed feed)
        : io_(io), target_(target), instance_(std::move(instance)), feed_(std::move(feed)),
          timer_(std::make_unique<boost::asio::steady_timer>(io)) {}

    // The first connection is made here, so the server listens before it answers.
    void start() {
        // Connects blocking, with the mutex held. A failure does not throw: drop() plans a retry
        // and start() returns as usual, so a server can come up while its changes are not yet
        // heard.
        std::lock_guard lock(mutex_);
        auto settings = connectSettings();
        const pg::ConnectParams params(settings);
        conn_ = PQconnectdbParams(params.keywords.data(), params.values.data(), 1);
        if (conn_)
            PQsetNoticeProcessor(
                conn_, [](void*, const char*) {}, nullptr);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            log("cannot listen for changes", conn_);
            // After log(), because drop() frees the connection that holds the reason.
            drop();
            return;
        }
        listen();
    }

    // Handlers keep the watcher alive through `self` and may still run afterwards; they find
    // stopped_ set and return before touching the timer, socket or connection. The feed's
    // functions are called with mutex_ held, so they must not call this: the mutex is not
    // recursive and would wait for itself.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        ++attempt_;
        // Nothing of the io_context may outlive this call: it may go right after.
        timer_.reset();
        // The socket is released before PQfinish closes it, so asio is not left holding a closed
        // descriptor.
        detach();
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
    }

  private:
    // A silent peer is noticed after about 60 s: 30 s without traffic, then 3 probes 10 s apart.
    // The name given here replaces the "lumo-server" default unless the URL sets its own.
    std::vector<std::pair<std::string, std::string>> connectSettings() const {
        // Keepalives notice a peer that went away without closing the connection.
        return pg::connectSettings(target_, {{"application_name", "lumo-server-listen"},
                                             {"keepalives", "1"},
                                             {"keepalives_idle", "30"},
                                             {"keepalives_interval", "10"},
                                             {"keepalives_count", "3"}});
    }

    void log(const std::string& what, pg_conn* conn) const {
        // No connection object at all means libpq could not allocate one. The reason is scrubbed
        // because libpq's text may repeat connection settings.
        std::string reason = conn ? PQerrorMessage(conn) : "out of memory";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        kit::log("lumo-server: " + what + " on PostgreSQL at " + target_.where() + ": " +
                 target_.scrub(reason));
    }

    // Hands the socket back to libpq's care (asio must not close it).
    void detach() {
        // A pending wait is cancelled and its handler gets operation_aborted, which the handlers
        // take as a reason to return quietly. release() gives the descriptor up without closing
        // it; destroying the stream_descriptor alone would close libpq's socket.
        if (!socket_) return;
        boost::system::error_code ignored;
        socket_->cancel(ignored);
        (void)socket_->release();
        socket_.reset();
    }

    void attach() {
        int fd = PQsocket(conn_);
        // The wrapper is kept while libpq stays on the same descriptor, as it does between
        // finishing the connection and sending LISTEN.
        if (socket_ && socket_->native_handle() == fd) return;
        detach();
        socket_ = std::make_unique<boost::asio::posix::stream_descriptor>(io_, fd);
    }

    // Only sends the statement. listening_ stays false until readable() sees the server's answer,
    // since changes are not delivered before that.
    void listen() {
        // Blocking mode: the query is tiny, it is sent at once; its answer comes through the loop.
        if (!PQsendQuery(conn_, "LISTEN lumo_documents")) {
            log("cannot listen for changes", conn_);
            drop();
            return;
        }
        listening_ = false;
        attach();
        waitToRead();
    }

    void waitToRead() {
        // An async_wait fires once, so readable() must arm it again on each path that keeps the
        // connection. The handler carries the attempt number current now, which lets a later
        // drop() or stop() make it void.
        socket_->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                            [self = shared_from_this(), attempt = attempt_](boost::system::error_code ec) {
                                self->readable(ec, attempt);
                            });
    }

    void readable(boost::system::error_code ec, std::uint64_t attempt) {
        std::lock_guard lock(mutex_);
        // An aborted wait was cancelled by detach(), so it is neither logged nor a reason to
        // reconnect.
        if (stopped_ || attempt != attempt_ || ec == boost::asio::error::operation_aborted) return;
        // Takes in what has arrived without blocking. The results and notifications below are read
        // from libpq's buffer, which only this call fills.
        if (ec || !PQconsumeInput(conn_)) {
            log("lost the connection that listens for changes", conn_);
            drop();
            return;
        }
        // While libpq is not busy PQgetResult returns at once; null means that no command is
        // outstanding, as on every wake-up that brings only notifications.
        while (!PQisBusy(conn_)) {
            PGresult* result = PQgetResult(conn_);
            if (!result) break;
            const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            if (!ok) {
                log("cannot listen for changes", conn_);
                drop();
                return;
            }
            // The first result is the answer to LISTEN. The wait starts from 100 ms again only
            // here, so a server that accepts connections but refuses LISTEN is still retried ever
            // more slowly.
            if (!listening_) {
                listening_ = true;
                backoff_ = std::chrono::milliseconds(100);
                // Whatever changed while nobody listened is read again now that notifications flow.
                if (missed_) {
                    // Reading again after LISTEN took effect leaves no gap: a change made during
                    // that reading arrives as a notification as well.
                    missed_ = false;
                    if (feed_.resync) feed_.resync();
                }
            }
        }
        // One wake-up may bring many notifications. All are taken before waiting again, since
        // those already buffered would not make the socket readable.
        while (PGnotify* notification = PQnotifies(conn_)) {
            deliver(notification->extra ? notification->extra : "");
            PQfreemem(notification);
        }
        // Checked last, so notifications that came just before the connection closed are still
        // delivered.
        if (PQstatus(conn_) != CONNECTION_OK) {
            log("lost the connection that listens for changes", conn_);
            drop();
            return;
        }
        waitToRead();
    }

    void deliver(const std::string& payload) {
        // Only the first two spaces separate, so a path may hold spaces itself. "ab12 57 users/u1"
        // has them at 4 and 7: the instance is "ab12" and the path "users/u1". The version between
        // them is not used here, and a payload with fewer than two spaces is ignored.
        auto first = payload.find(' ');
        auto second = first == std::string::npos ? first : payload.find(' ', first + 1);
        if (second == std::string::npos) return;
        // PostgreSQL sends a notification to its own sender's listener too. Comparing the instance
        // keeps this server from treating its own writes as foreign changes.
        if (payload.compare(0, first, instance_) == 0 && first == instance_.size()) return; // our own
        std::string path = payload.substr(second + 1);
        if (path == "*") {
            if (feed_.resync) feed_.resync();
            return;
        }
        // A path that does not parse is passed over, and either function of the feed may be empty.
        if (auto parsed = cloud::Path::parse(path); parsed && feed_.changed) feed_.changed(*parsed);
    }

    // Closes the connection and tries again after a growing wait.
    void drop() {
        // Expects mutex_ to be held, like the other private steps. The socket goes before the
        // connection that owns it, and the new attempt number voids the handlers still queued for
        // the old one.
        detach();
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        missed_ = true;
        listening_ = false;
        ++attempt_;
        // Setting a new expiry cancels an earlier wait on the same timer, the connect deadline
        // included. Successive waits are 100, 200, 400, 800, 1600 and 3200 ms, then 5000 ms each
        // time.
        timer_->expires_after(backoff_);
        backoff_ = std::min(backoff_ * 2, std::chrono::milliseconds(5000));
        timer_->async_wait([self = shared_from_this(), attempt = attempt_](boost::system::error_code ec) {
            self->retry(ec, attempt);
        });
    }

    // A new connection without blocking the loop: libpq's polling, driven by the socket's readiness,
    // with a deadline of its own (connect_timeout does not apply here).
    void retry(boost::system::error_code ec, std::uint64_t attempt) {
        // A cancelled timer reports an error, and one superseded by a newer attempt carries an old
        // number; both end here.
        std::lock_guard lock(mutex_);
        if (stopped_ || ec || attempt != attempt_) return;
        auto settings = connectSettings();
        const pg::ConnectParams params(settings);
        // Only starts the connection, so the event loop goes on. PQconnectPoll in connectStep()
        // carries it through, including name and password exchange.
        conn_ = PQconnectStartParams(params.keywords.data(), params.values.data(), 1);
        if (conn_)
            PQsetNoticeProcessor(
                conn_, [](void*, const char*) {}, nullptr);
        if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) {
            log("cannot listen for changes", conn_);
            drop();
            return;
        }
        // The timer that counted the pause now counts the deadline. This handler and those of
        // connectStep() share one attempt number, so whichever ends the attempt first voids the
        // others.
        timer_->expires_after(std::chrono::seconds(15));
        timer_->async_wait([self = shared_from_this(), attempt = attempt_](boost::system::error_code ec) {
            self->connectTimedOut(ec, attempt);
        });
        attach();
        // libpq asks that a connection just started be treated as if its last poll had wanted to
        // write.
        waitToConnect(PGRES_POLLING_WRITING);
    }

    void waitToConnect(PostgresPollingStatusType poll) {
        // libpq names the direction it waits for. Waiting for the wrong one could stall until the
        // deadline, for instance on a socket that is writable while the server's answer is still
        // to come.
        auto wait = poll == PGRES_POLLING_READING ? boost::asio::posix::stream_descriptor::wait_read
                                                  : boost::asio::posix::stream_descriptor::wait_write;
        socket_->async_wait(wait, [self = shared_from_this(), attempt = attempt_](
                                      boost::system::error_code ec) { self->connectStep(ec, attempt); });
    }

    void connectStep(boost::system::error_code ec, std::uint64_t attempt) {
        std::lock_guard lock(mutex_);
        if (stopped_ || attempt != attempt_ || ec == boost::asio::error::operation_aborted) return;
        // Each readiness event allows one step; the result says what to wait for next, or that the
        // connection is up or has failed.
        auto poll = PQconnectPoll(conn_);
        if (poll == PGRES_POLLING_FAILED || ec) {
            log("cannot listen for changes", conn_);
            drop();
            return;
        }
        if (poll == PGRES_POLLING_OK) {
            // Cancelling cannot stop a deadline handler that is already queued with success, but
            // the changed number can. It must change before listen(), whose wait has to capture
            // the new one.
            ++attempt_; // the deadline no longer applies
            timer_->cancel();
            listen();
            return;
        }
        // The socket may change between polls (another address of the host).
        attach();
        waitToConnect(poll);
    }

    // Logs a text of its own because libpq has no error to report while it is still waiting.
    // drop() then gives up this attempt and plans the next.
    void connectTimedOut(boost::system::error_code ec, std::uint64_t attempt) {
        std::lock_guard lock(mutex_);
        if (stopped_ || ec || attempt != attempt_) return;
        kit::log("lumo-server: no answer from PostgreSQL at " + target_.where() +
                 " within 15 s while connecting to listen for changes");
        drop();
    }

    // Guards the members below that change. start(), stop() and the handlers take it; the steps
    // they call expect it held and do not lock.
    std::mutex mutex_;
    boost::asio::io_context& io_;
    const pg::Target target_;
    const std::string instance_;
    const ChangeFeed feed_;
    // Held by pointer so that stop() can destroy it while queued handlers still keep the watcher
    // alive.
    std::unique_ptr<boost::asio::steady_timer> timer_;
    std::unique_ptr<boost::asio::posix::stream_descriptor> socket_;
    pg_conn* conn_ = nullptr;
    // Handlers of an earlier connection or wait find a newer number and do nothing.
    std::uint64_t attempt_ = 0;
    // Set once the server has confirmed LISTEN on the present connection.
    bool listening_ = false;
    // Set by a drop and cleared when LISTEN is confirmed again: a full re-reading is owed. It
    // stays false when the very first connection succeeds, so start() alone causes no resync.
    bool missed_ = false;
    bool stopped_ = false;
    std::chrono::milliseconds backoff_{100};
};

class PostgresStore final : public Store {
  public:
    // The pool opens connections on demand, up to 8, and none here; migrate() uses its own. The
    // random instance is hexadecimal, so it has no space that could break the payload format.
    explicit PostgresStore(const std::string& url)
        : pool_(pg::parseTarget(url), 8), instance_(crypto::randomHex(8)) {
        migrate();
    }
    // Stops the watcher while all members still exist, so no handler calls the feed once the store
    // is gone.
    ~PostgresStore() override { stopWatching(); }

    [[nodiscard]] std::string description() const override {
        const auto& t = pool_.target();
        return "PostgreSQL database " + t.database + " at " + t.host + ":" + t.port;
    }

    [[nodiscard]] int schemaVersion() const override {
        return static_cast<int>(read([](pg::Connection& c) {
            // COALESCE turns the NULL that MAX gives for an empty table into 0.
            return c.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").integer(0, 0);
        }));
    }

    [[nodiscard]] bool shared() const override { return true; }

    // A plain INSERT: a uid or token hash that is already there violates a unique constraint and
    // throws, leaving the earlier user as it was.
    void addUser(const std::string& uid, const std::string& tokenHash) override {
        write([&](pg::Connection& c) {
            c.exec("INSERT INTO users(uid, token_hash, created) VALUES($1, $2, $3)", {uid, tokenHash, now()});
        });
    }

    [[nodiscard]] std::optional<std::string> userForTokenHash(const std::string& tokenHash) const override {
        return read([&](pg::Connection& c) -> std::optional<std::string> {
            auto r = c.exec("SELECT uid FROM users WHERE token_hash = $1", {tokenHash});
            if (r.rows() == 0) return std::nullopt;
            return r.text(0, 0);
        });
    }

    [[nodiscard]] cloud::DocumentSnapshot document(const cloud::Path& path) const override {
        return read([&](pg::Connection& c) {
            // A missing document is an answer, not an error: `exists` stays false and the fields
            // stay empty.
            cloud::DocumentSnapshot snapshot{path, false, {}};
            auto r = c.exec("SELECT fields FROM documents WHERE path = $1", {path.string()});
            if (r.rows() > 0) {
                snapshot.exists = true;
                snapshot.fields = decodeFields(r.text(0, 0));
            }
            return snapshot;
        });
    }

    [[nodiscard]] std::vector<cloud::DocumentSnapshot>
    collection(const cloud::Path& collection) const override {
        return read([&](pg::Connection& c) {
            std::vector<cloud::DocumentSnapshot> out;
            // Matches the stored parent exactly, so documents nested deeper are not included. The
            // order is by bytes, from the column's "C" collation. Rows whose path no longer parses
            // are left out.
            auto r = c.exec("SELECT path, fields FROM documents WHERE parent = $1 ORDER BY path",
                            {collection.string()});
            for (int i = 0; i < r.rows(); ++i)
                if (auto path = cloud::Path::parse(r.text(i, 0)))
                    out.push_back({*path, true, decodeFields(r.text(i, 1))});
            return out;
        });
    }

    void putDocument(const cloud::Path& path, const cloud::Fields& fields) override {
        // Encoded once, before the transaction, so a repeated run does not encode again and no
        // connection is held meanwhile.
        const std::string text = encodeFields(fields);
        const std::string userId = userIdOf(fields);
        write([&](pg::Connection& c) { putDocument(c, path, text, userId); });
    }

    bool deleteDocument(const cloud::Path& path) override {
        return write([&](pg::Connection& c) { return deleteDocument(c, path); });
    }

    // `decide` runs inside the open transaction and may be called again after a deadlock or
    // serialization failure, so it must have no effects of its own. It must not change the same
    // path through this store: that would use a second connection and wait for the lock held here.
    // If it throws, the transaction is rolled back.
    DocumentDecision::Kind changeDocument(
        const cloud::Path& path,
        const std::function<DocumentDecision(const cloud::DocumentSnapshot& before)>& decide) override {
        return write([&](pg::Connection& c) {
            // Writers of one path, on any server, take turns from here to their commit; a row lock
            // alone would not cover a document that is not there yet.
            lockDocument(c, path);
            cloud::DocumentSnapshot before{path, false, {}};
            auto r = c.exec("SELECT fields FROM documents WHERE path = $1", {path.string()});
            if (r.rows() > 0) {
                before.exists = true;
                before.fields = decodeFields(r.text(0, 0));
            }
            // Any kind other than put or remove writes nothing and sends no notification; the
            // transaction then just commits and releases the lock.
            DocumentDecision decision = decide(before);
            if (decision.kind == DocumentDecision::Kind::put)
                putDocument(c, path, encodeFields(decision.fields), userIdOf(decision.fields));
            else if (decision.kind == DocumentDecision::Kind::remove)
                deleteDocument(c, path);
            return decision.kind;
        });
    }

    bool putDocumentsOnce(const std::string& marker,
                          const std::vector<std::pair<cloud::Path, cloud::Fields>>& documents) override {
        return write([&](pg::Connection& c) {
            // Of servers that start together, one inserts the marker; the others wait on its row
            // until that one commits, then find it there.
            auto r =
                c.exec("INSERT INTO meta(key, value) VALUES($1, '1') ON CONFLICT (key) DO NOTHING", {marker});
            // The marker commits together with the documents. If writing any of them fails, the
            // marker is rolled back too and a later call tries again.
            if (r.affected() == 0) return false;
            // 1000 documents are announced one by one; with 1001 each stays silent and a single
            // "*" follows.
            const bool each = documents.size() <= maxNotificationsPerWrite;
            for (const auto& [path, fields] : documents)
                putDocument(c, path, encodeFields(fields), userIdOf(fields), each);
            if (!each) notify(c, "*");
            return true;
        });
    }

    // A second call while already watching does nothing, and its feed is dropped. After
    // stopWatching() a new watcher can be made.
    void watchChanges(boost::asio::io_context& io, ChangeFeed feed) override {
        std::lock_guard lock(watchMutex_);
        if (watcher_) return;
        watcher_ = std::make_shared<ChangeWatcher>(io, pool_.target(), instance_, std::move(feed));
        watcher_->start();
    }

    void stopWatching() override {
        // The watcher is taken out under the lock and stopped outside it, so watchMutex_ is not
        // held while stop() waits for a running handler. A second call finds nothing to stop.
        std::shared_ptr<ChangeWatcher> watcher;
        {
            std::lock_guard lock(watchMutex_);
            watcher.swap(watcher_);
        }
        if (watcher) watcher->stop();
    }

    void putObject(const ObjectRecord& object) override {
        write([&](pg::Connection& c) {
            // The owner is the first path segment, or the whole path when it has no slash.
            auto owner = object.path.substr(0, object.path.find('/'));
            // The lock comes before the check and lasts until commit. A deletion has then either
            // committed, and is seen by the check, or waits for this row and removes it. With the
            // check first, an account could be deleted between the two.
            lockAccount(c, owner, false);
            if (deleted(c, owner)) throw UserGone("the account of " + object.path + " was deleted");
            // A token the store must not know is given as its hash only (see ObjectRecord).
            c.exec("INSERT INTO objects(path, content_type, size, download_token, token_hash, generation, "
                   "updated) "
                   "VALUES($1, $2, $3, $4, $5, $6, $7) "
                   "ON CONFLICT (path) DO UPDATE SET content_type = excluded.content_type, size = "
                   "excluded.size, "
                   "download_token = excluded.download_token, token_hash = excluded.token_hash, "
                   "generation = excluded.generation, updated = excluded.updated",
                   {object.path, object.contentType, object.size,
                    object.legacyToken ? object.downloadToken : std::string(), object.tokenHash,
                    object.generation, now()});
        });
    }

    [[nodiscard]] std::int64_t storedBytes(const std::string& uid) const override {
        // The slash ends the id, so "u1" does not count objects under "u10/".
        const std::string prefix = uid + "/";
        return read([&](pg::Connection& c) {
            return c
                .exec("SELECT COALESCE(SUM(size), 0) FROM objects WHERE substr(path, 1, $1) = $2",
                      {static_cast<std::int64_t>(prefix.size()), prefix})
                .integer(0, 0);
        });
    }

    [[nodiscard]] std::optional<ObjectRecord> object(const std::string& path) const override {
        return read([&](pg::Connection& c) -> std::optional<ObjectRecord> {
            auto r = c.exec("SELECT path, content_type, size, download_token, token_hash, generation "
                            "FROM objects WHERE path = $1",
                            {path});
            if (r.rows() == 0) return std::nullopt;
            // The initializer follows the order of the selected columns, so the two must change
            // together.
            ObjectRecord record{r.text(0, 0), r.text(0, 1), r.integer(0, 2),
                                r.text(0, 3), r.text(0, 4), r.text(0, 5)};
            // Mirrors putObject(), which stores the token itself only for a legacy object and an
            // empty text otherwise.
            record.legacyToken = !record.downloadToken.empty();
            return record;
        });
    }

    // Removes only the metadata row; the object's bytes are not in this database.
    bool deleteObject(const std::string& path) override {
        return write([&](pg::Connection& c) {
            return c.exec("DELETE FROM objects WHERE path = $1", {path}).affected() > 0;
        });
    }

    void addEvent(const std::string& uid, const std::string& name, const cloud::Value& parameters) override {
        write([&](pg::Connection& c) {
            c.exec("INSERT INTO analytics_events(uid, name, parameters, created) VALUES($1, $2, $3, $4)",
                   {uid, name, jsonText(parameters), now()});
        });
    }

    void setUserProperty(const std::string& uid, const std::string& name,
                         const cloud::Value& value) override {
        write([&](pg::Connection& c) {
            // Null means removal. It is not stored, so userProperty() answers a default Value for
            // it as for a name never set.
            if (value.isNull()) {
                c.exec("DELETE FROM user_properties WHERE uid = $1 AND name = $2", {uid, name});
                return;
            }
            c.exec("INSERT INTO user_properties(uid, name, value, updated) VALUES($1, $2, $3, $4) "
                   "ON CONFLICT (uid, name) DO UPDATE SET value = excluded.value, updated = excluded.updated",
                   {uid, name, jsonText(value), now()});
        });
    }

    [[nodiscard]] std::int64_t eventCount(const std::string& uid) const override {
        return read([&](pg::Connection& c) {
            return c.exec("SELECT COUNT(*) FROM analytics_events WHERE uid = $1", {uid}).integer(0, 0);
        });
    }

    [[nodiscard]] cloud::Value userProperty(const std::string& uid, const std::string& name) const override {
        return read([&](pg::Connection& c) -> cloud::Value {
            auto r = c.exec("SELECT value FROM user_properties WHERE uid = $1 AND name = $2", {uid, name});
            if (r.rows() == 0) return {};
            // A value that cannot be parsed reads like a missing one.
            return cloud::json::parseValue(r.text(0, 0)).value_or(cloud::Value());
        });
    }

    std::int64_t addJob(const std::string& kind, const cloud::Value& payload, double runAt) override {
        const std::string owner = ownerOf(payload);
        return write([&](pg::Connection& c) {
            // Work a running job would queue for an account deleted meanwhile.
            if (!owner.empty()) {
                lockAccount(c, owner, false);
                if (deleted(c, owner)) throw UserGone("the account of a new job was deleted");
            }
            return c
                .exec(
                    "INSERT INTO jobs(kind, payload, run_at, state, owner) VALUES($1, $2, $3, 'pending', $4) "
                    "RETURNING id",
                    {kind, jsonText(payload), runAt, owner})
                .integer(0, 0);
        });
    }

    // Picks one due job, marks it running and moves its owner to the back of the queue, in one
    // transaction. Jobs whose lease ran out count as due again, which recovers the work of a
    // server that died. A running row with lease_until 0 is not taken back this way.
    std::optional<JobRecord> claimNextJob(double at, std::int64_t maxRunningPerOwner,
                                          double leaseSeconds) override {
        return write([&](pg::Connection& c) -> std::optional<JobRecord> {
            std::vector<std::string> passedOver;
            // Each further round follows an owner found at the limit and put in passedOver, so no
            // owner is tried twice. The bound keeps one transaction from going through every
            // owner.
            for (int round = 0; round < 16; ++round) {
                // Owners take turns: the one whose last turn is oldest (or who never had one) goes
                // first. An owner with maxRunningPerOwner jobs running waits (the server's own work
                // never does). Rows another server is claiming right now are skipped, not waited for.
                auto r = c.exec(
                    "SELECT j.id, j.kind, j.payload, j.run_at, j.attempts, j.owner FROM jobs j "
                    "LEFT JOIN job_turns t ON t.owner = j.owner "
                    "WHERE ((j.state = 'pending' AND j.run_at <= $1) OR "
                    "(j.state = 'running' AND j.lease_until > 0 AND j.lease_until < $1)) "
                    "AND (j.owner = '' OR $2 <= 0 OR "
                    "(SELECT COUNT(*) FROM jobs r WHERE r.owner = j.owner AND r.state = 'running' "
                    "AND r.lease_until >= $1) < $2) "
                    "AND NOT (j.owner = ANY($3::text[])) "
                    "ORDER BY COALESCE(t.last_turn, 0), j.run_at, j.id LIMIT 1 FOR UPDATE OF j SKIP LOCKED",
                    {at, maxRunningPerOwner, pg::textArray(passedOver)});
                // Nothing is due, or what is due is held back by a limit, locked by another
                // claimer or owned by someone passed over.
                if (r.rows() == 0) return std::nullopt;
                JobRecord job = jobFrom(r, 0);
                if (!job.owner.empty() && maxRunningPerOwner > 0) {
                    // Another server may be claiming a job of this owner at this moment: claimers of
                    // one owner take turns and count again, so the owner's limit holds across servers.
                    c.exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 2))", {job.owner});
                    // The lock lasts until commit, so this count sees the claim made just before.
                    // With a limit of 1, two servers may pick two pending jobs of one owner: the
                    // first commits its claim, the second then counts 1 and passes the owner over.
                    // The job itself is left out of the count.
                    auto running = c.exec("SELECT COUNT(*) FROM jobs WHERE owner = $1 AND state = 'running' "
                                          "AND lease_until >= $2 AND id <> $3",
                                          {job.owner, at, job.id})
                                       .integer(0, 0);
                    if (running >= maxRunningPerOwner) {
                        // The job's row stays locked until this transaction ends but is not
                        // changed, so it can be claimed later.
                        passedOver.push_back(job.owner);
                        continue;
                    }
                }
                // `job` was read before this update, so its attempts do not include the present
                // claim: a first run gets 0 while the row says 1.
                c.exec("UPDATE jobs SET state = 'running', attempts = attempts + 1, lease_until = $1 WHERE "
                       "id = $2",
                       {at + leaseSeconds, job.id});
                // The sequence only grows, so the newest turn sorts last. With A at turn 7, B at 5
                // and C without a row, C goes first, then B, then A. Jobs without an owner take
                // turns together under the empty name.
                c.exec("INSERT INTO job_turns(owner, last_turn) VALUES($1, nextval('job_turn_numbers')) "
                       "ON CONFLICT (owner) DO UPDATE SET last_turn = excluded.last_turn",
                       {job.owner});
                return job;
            }
            // Sixteen owners in a row were at their limit; the answer is the same as when nothing
            // is due.
            return std::nullopt;
        });
    }

    void renewJobLeases(const std::vector<std::int64_t>& ids, double until) override {
        // Without ids there is nothing to renew, and no transaction is opened.
        if (ids.empty()) return;
        std::vector<std::string> texts;
        for (auto id : ids)
            texts.push_back(std::to_string(id));
        write([&](pg::Connection& c) {
            // The state check keeps a job that was finished or rescheduled meanwhile from getting
            // a lease.
            c.exec("UPDATE jobs SET lease_until = $1 WHERE id = ANY($2::bigint[]) AND state = 'running'",
                   {until, pg::textArray(texts)});
        });
    }

    [[nodiscard]] std::optional<double> nextJobTime() const override {
        return read([&](pg::Connection& c) -> std::optional<double> {
            auto r = c.exec("SELECT MIN(run_at) FROM jobs WHERE state = 'pending'");
            // MIN over no rows still returns one row, holding NULL, so the test is isNull() and
            // not rows(). Only pending jobs count: running leases about to expire and owner limits
            // are not reflected in the time.
            if (r.isNull(0, 0)) return std::nullopt;
            return r.real(0, 0);
        });
    }

    void finishJob(std::int64_t id, bool succeeded, const std::string& error) override {
        write([&](pg::Connection& c) {
            // The payload is emptied because a finished job no longer needs it; the owner column
            // stays, so deleteUser() still finds the row. If the account was deleted while the job
            // ran, no row matches and nothing happens.
            c.exec("UPDATE jobs SET state = $1, last_error = $2, payload = '{}' WHERE id = $3",
                   {std::string(succeeded ? "done" : "failed"), validText(error), id});
        });
    }

    void rescheduleJob(std::int64_t id, double runAt, bool countsAsAttempt, const std::string& error,
                       const std::optional<cloud::Value>& payload) override {
        write([&](pg::Connection& c) {
            // Without a payload the stored one is kept. Both updates are in one transaction, so a
            // job is not seen pending with the old payload.
            if (payload) c.exec("UPDATE jobs SET payload = $1 WHERE id = $2", {jsonText(*payload), id});
            // Claiming already added one attempt, and a run that should not count takes it off
            // again: 2 before the claim, 3 while running, 2 after. The old lease may stay, as it
            // matters only for running jobs.
            c.exec(
                "UPDATE jobs SET state = 'pending', run_at = $1, last_error = $2, attempts = attempts - $3 "
                "WHERE id = $4",
                {runAt, validText(error), countsAsAttempt ? 0 : 1, id});
        });
    }

    // Applies to each running row, whichever server runs it and however much of its lease is left.
    // The attempts keep counting the interrupted run.
    void requeueRunningJobs() override {
        write(
            [&](pg::Connection& c) { c.exec("UPDATE jobs SET state = 'pending' WHERE state = 'running'"); });
    }

    // Includes jobs whose lease has run out but which nobody has claimed again.
    [[nodiscard]] std::vector<JobRecord> runningJobs() const override {
        return read([&](pg::Connection& c) {
            std::vector<JobRecord> out;
            auto r =
                c.exec("SELECT id, kind, payload, run_at, attempts, owner FROM jobs WHERE state = 'running' "
                       "ORDER BY id");
            for (int i = 0; i < r.rows(); ++i)
                out.push_back(jobFrom(r, i));
            return out;
        });
    }

    [[nodiscard]] std::string jobState(std::int64_t id) const override {
        return read([&](pg::Connection& c) {
            auto r = c.exec("SELECT state FROM jobs WHERE id = $1", {id});
            // An empty text means there is no such job, for instance because it was pruned.
            return r.rows() > 0 ? r.text(0, 0) : std::string();
        });
    }

    std::int64_t pruneFinishedJobs(std::int64_t keep) override {
        return write([&](pg::Connection& c) {
            // Keeps the `keep` finished jobs with the highest ids, done and failed counted
            // together. With 3, 5, 8 and 9 finished and keep 2, jobs 3 and 5 go. The ids follow
            // creation, not the moment of finishing.
            return c
                .exec("DELETE FROM jobs WHERE state IN ('done', 'failed') AND id NOT IN "
                      "(SELECT id FROM jobs WHERE state IN ('done', 'failed') ORDER BY id DESC LIMIT $1)",
                      {keep})
                .affected();
        });
    }

    // Estimates how many jobs run before the next one `owner` would add. Running jobs count
    // whoever owns them. As owners take turns, each other owner gets at most one turn per pending
    // job of this owner plus one for the new job.
    [[nodiscard]] std::int64_t jobsAhead(const std::vector<std::string>& kinds,
                                         const std::string& owner) const override {
        if (kinds.empty()) return 0;
        return read([&](pg::Connection& c) {
            std::int64_t running = 0, own = 0;
            std::vector<std::int64_t> others;
            auto r = c.exec("SELECT owner, state, COUNT(*) FROM jobs WHERE kind = ANY($1::text[]) "
                            "AND state IN ('pending', 'running') GROUP BY owner, state",
                            {pg::textArray(kinds)});
            for (int i = 0; i < r.rows(); ++i) {
                // Tested before the owner, so this owner's running jobs count as running and not
                // as waiting.
                if (r.text(i, 1) == "running")
                    running += r.integer(i, 2);
                else if (r.text(i, 0) == owner)
                    own += r.integer(i, 2);
                else
                    others.push_back(r.integer(i, 2));
            }
            std::int64_t ahead = running + own;
            for (auto count : others)
                ahead += std::min(count, own + 1);
            return ahead;
        });
    }

    [[nodiscard]] std::int64_t queuedJobs(const std::string& owner, const std::string& kind) const override {
        return read([&](pg::Connection& c) {
            // Running jobs count as queued too, and an empty `kind` counts all kinds.
            return c
                .exec("SELECT COUNT(*) FROM jobs WHERE owner = $1 AND state IN ('pending', 'running') "
                      "AND ($2 = '' OR kind = $2)",
                      {owner, kind})
                .integer(0, 0);
        });
    }

    [[nodiscard]] std::int64_t jobCount() const override {
        return read([](pg::Connection& c) { return c.exec("SELECT COUNT(*) FROM jobs").integer(0, 0); });
    }

    // Answers 0 when the hit was counted, otherwise the seconds to wait. Refused hits are not
    // added, so trying on does not prolong the wait. With a limit of 0 or less every hit is
    // refused.
    double countHit(const std::string& key, double windowSeconds, std::int64_t limit) override {
        const double at = now();
        return write([&](pg::Connection& c) -> double {
            // The row is there (a new one counts nothing yet) and locked: hits of one key on
            // several servers count one after the other.
            c.exec("INSERT INTO limit_counters(key, window_start, hits) VALUES($1, $2, 0) "
                   "ON CONFLICT (key) DO NOTHING",
                   {key, at});
            auto r = c.exec("SELECT window_start, hits FROM limit_counters WHERE key = $1 FOR UPDATE", {key});
            double start = at;
            std::int64_t hits = 0;
            // The window is fixed, not sliding: it starts with its first hit. Once it has passed,
            // the values set above stand, and this hit opens a new window at `at` with a count of
            // 0.
            if (r.rows() > 0 && r.real(0, 0) + windowSeconds > at) {
                start = r.real(0, 0);
                hits = r.integer(0, 1);
            }
            // With a 60 s window begun at 100 and the limit reached, a hit at 130 is told 30. One
            // at 159.5 would get 0.5 and is told 1, so the answer for a refusal cannot be mistaken
            // for 0.
            if (hits >= limit) return std::max(1.0, start + windowSeconds - at);
            c.exec("UPDATE limit_counters SET window_start = $2, hits = $3 WHERE key = $1",
                   {key, start, hits + 1});
            // Old windows are dropped now and then, so the table stays as small as the active keys.
            if ((hits + 1) % 64 == 1)
                c.exec("DELETE FROM limit_counters WHERE window_start < $1 AND key <> $2",
                       {at - 86400.0, key});
            return 0.0;
        });
    }

    void ping() const override {
        // Makes a full round trip and throws when the database does not answer. read() tries again
        // on a new connection if the lent one was broken, so one stale connection does not fail
        // the check.
        read([](pg::Connection& c) { return c.exec("SELECT 1").rows(); });
    }

    // putDocumentsOnce() keeps its markers in the same table, so keys and markers share one set of
    // names.
    [[nodiscard]] std::optional<std::string> meta(const std::string& key) const override {
        return read([&](pg::Connection& c) -> std::optional<std::string> {
            auto r = c.exec("SELECT value FROM meta WHERE key = $1", {key});
            if (r.rows() == 0) return std::nullopt;
            return r.text(0, 0);
        });
    }

    void setMeta(const std::string& key, const std::string& value) override {
        write([&](pg::Connection& c) {
            c.exec("INSERT INTO meta(key, value) VALUES($1, $2) ON CONFLICT (key) DO UPDATE SET value = "
                   "excluded.value",
                   {key, value});
        });
    }

    std::int64_t rewriteStorageOrigin(const std::string& from, const std::string& to) override {
        // The slash after the origin is added here, so `from` and `to` are given without one.
        const std::string oldPrefix = from + "/v1/storage/", newPrefix = to + "/v1/storage/";
        return write([&](pg::Connection& c) {
            // A coarse filter: the old prefix may stand anywhere in the text, and rewritePrefix()
            // decides whether a value really changes. Locking in path order lets two runs on
            // different servers wait for each other without a deadlock between their row locks.
            auto r = c.exec("SELECT path, fields FROM documents WHERE strpos(fields, $1) > 0 ORDER BY path "
                            "FOR UPDATE",
                            {oldPrefix});
            std::vector<std::string> changed;
            for (int i = 0; i < r.rows(); ++i) {
                cloud::Value fields(decodeFields(r.text(i, 1)));
                // Rewrites the values in place. A document without a change is skipped, so it
                // keeps its version and is not announced.
                if (!rewritePrefix(fields, oldPrefix, newPrefix)) continue;
                changed.push_back(r.text(i, 0));
                c.exec("UPDATE documents SET fields = $1, user_id = $2, updated = $3, "
                       "version = nextval('document_versions') WHERE path = $4",
                       {jsonText(fields), userIdOf(fields.asMap()), now(), changed.back()});
            }
            notifyAll(c, changed);
            // Counts documents, not the single URLs inside them.
            return static_cast<std::int64_t>(changed.size());
        });
    }

    [[nodiscard]] bool isDeletedUser(const std::string& uid) const override {
        return read([&](pg::Connection& c) { return deleted(c, uid); });
    }

    [[nodiscard]] bool hasUser(const std::string& uid) const override {
        return read([&](pg::Connection& c) {
            return c.exec("SELECT 1 FROM users WHERE uid = $1", {uid}).rows() > 0;
        });
    }

    // Removes the account's data in one transaction and answers what went, so that the caller can
    // deal with what lies outside the database. An account that does not exist is no error:
    // whatever is stored under its id goes, and `account` is false.
    DeletedUserData deleteUser(const std::string& uid, const std::vector<std::string>& ownTrees) override {
        return write([&](pg::Connection& c) {
            // Objects and jobs stored for this account on any server wait until it is gone, and
            // are then refused.
            lockAccount(c, uid, true);
            DeletedUserData out;
            std::vector<std::string> paths;
            auto collect = [&](const pg::Result& r) {
                for (int i = 0; i < r.rows(); ++i)
                    paths.push_back(r.text(i, 0));
            };
            // substr rather than LIKE: no pattern characters in an id can widen the match.
            for (const auto& tree : ownTrees) {
                // For tree "users" and id "u1" the root is "users/u1". It matches that document
                // itself and paths whose first 9 characters are "users/u1/", but not "users/u10".
                const std::string root = tree + "/" + uid;
                collect(c.exec("SELECT path FROM documents WHERE path = $1 OR substr(path, 1, $2) = $3",
                               {root, static_cast<std::int64_t>(root.size() + 1), root + "/"}));
            }
            collect(c.exec("SELECT path FROM documents WHERE user_id = $1", {uid}));
            // A document may lie in the user's tree and also carry the user's id; sorting and
            // removing duplicates makes it count and be announced once.
            std::sort(paths.begin(), paths.end());
            paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
            c.exec("DELETE FROM documents WHERE path = ANY($1::text[])", {pg::textArray(paths)});
            notifyAll(c, paths);
            // A path that does not parse is deleted all the same but is missing from the answer.
            for (const auto& text : paths)
                if (auto path = cloud::Path::parse(text)) out.documents.push_back(*path);
            {
                const std::string prefix = uid + "/";
                auto r = c.exec("DELETE FROM objects WHERE substr(path, 1, $1) = $2 RETURNING path",
                                {static_cast<std::int64_t>(prefix.size()), prefix});
                for (int i = 0; i < r.rows(); ++i)
                    out.objects.push_back(r.text(i, 0));
                // RETURNING promises no order, so the list is sorted for a stable answer.
                std::sort(out.objects.begin(), out.objects.end());
            }
            c.exec("DELETE FROM analytics_events WHERE uid = $1", {uid});
            c.exec("DELETE FROM user_properties WHERE uid = $1", {uid});
            // Counted before the rows go. Only waiting jobs are reported, although finished and
            // running ones are deleted too.
            out.jobs = c.exec("SELECT COUNT(*) FROM jobs WHERE owner = $1 AND state = 'pending'", {uid})
                           .integer(0, 0);
            // Every row of the user's work goes, finished ones included; a running one finds its row
            // gone and whatever it stores afterwards is refused (objects) or swept after it (documents).
            c.exec("DELETE FROM jobs WHERE owner = $1", {uid});
            c.exec("DELETE FROM job_turns WHERE owner = $1", {uid});
            // Takes the counter "user:u1" and those that begin with "user:u1:". The 6 is the five
            // characters of "user:" and the closing colon, which keeps "user:u10" out.
            c.exec("DELETE FROM limit_counters WHERE key = $1 OR substr(key, 1, $2) = $3",
                   {"user:" + uid, static_cast<std::int64_t>(uid.size() + 6), "user:" + uid + ":"});
            // From the commit on, putObject() and addJob() refuse this id. Only its hash is kept,
            // and deleting the same id again leaves the first entry as it is.
            c.exec("INSERT INTO deleted_users(uid_hash, deleted) VALUES($1, $2) ON CONFLICT (uid_hash) DO "
                   "NOTHING",
                   {crypto::sha256Hex(uid), now()});
            out.account = c.exec("DELETE FROM users WHERE uid = $1", {uid}).affected() > 0;
            return out;
        });
    }

  private:
    // Runs outside a transaction, so two statements in one closure could see different states;
    // each reader here needs only one. The closure may run again on a new connection.
    template <typename Work> auto read(Work work) const -> decltype(work(std::declval<pg::Connection&>())) {
        return pool_.read(work);
    }
    // The closure may run again after a deadlock or serialization failure, so results such as
    // `out` and `changed` are built inside it and start empty each time. An exception rolls
    // everything back, notifications included.
    template <typename Work> auto write(Work work) -> decltype(work(std::declval<pg::Connection&>())) {
        return pool_.transaction(work);
    }

    // Brings the schema up to date before the store is used. An exception leaves the constructor,
    // so no store exists on a schema that is only partly migrated.
    void migrate() {
        pg::Connection c(pool_.target());
        // One transaction: PostgreSQL's schema changes are transactional, and the lock keeps
        // servers that start together from migrating at once.
        c.exec("BEGIN");
        try {
            // Taken before the version is read: a server that waited here then sees the versions
            // the first one committed and skips them. The lock ends with the transaction, also
            // after a failure.
            c.exec("SELECT pg_advisory_xact_lock($1)", {migrationLock});
            c.script("CREATE TABLE IF NOT EXISTS schema_migrations ("
                     "version integer PRIMARY KEY, applied double precision NOT NULL)");
            auto version = static_cast<int>(
                c.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").integer(0, 0));
            const int latest = static_cast<int>(std::size(migrations));
            // A newer server has already changed the schema, and this one's statements may not fit
            // it, so it refuses to start.
            if (version > latest)
                throw std::runtime_error("PostgreSQL at " + pool_.target().where() + " has schema version " +
                                         std::to_string(version) + ", newer than this server's " +
                                         std::to_string(latest) + ": update the server");
            // Entry v leads to version v + 1. An empty database has version 0: it runs entry 0 and
            // records version 1, and the next start finds nothing to do.
            for (int v = version; v < latest; ++v) {
                c.script(migrations[v]);
                c.exec("INSERT INTO schema_migrations(version, applied) VALUES($1, $2)", {v + 1, now()});
            }
            c.exec("COMMIT");
        } catch (...) {
            // On a broken connection there is nothing to send; the server drops the open
            // transaction by itself.
            if (c.ok()) {
                PGresult* result = PQexec(c.raw(), "ROLLBACK");
                if (result) PQclear(result);
            }
            throw;
        }
    }

    static void lockDocument(pg::Connection& c, const cloud::Path& path) {
        // The second argument of the hash is a seed that keeps the lock kinds apart: 0 for
        // documents, 1 for accounts, 2 for owners claiming jobs. Two texts with the same hash
        // would only wait for each other needlessly. Transaction-level locks hold until commit, so
        // the helper belongs inside write().
        c.exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {path.string()});
    }

    // Writers for an account share its lock; deleting the account takes it alone.
    static void lockAccount(pg::Connection& c, const std::string& uid, bool exclusive) {
        c.exec(exclusive ? "SELECT pg_advisory_xact_lock(hashtextextended($1, 1))"
                         : "SELECT pg_advisory_xact_lock_shared(hashtextextended($1, 1))",
               {uid});
    }

    static bool deleted(pg::Connection& c, const std::string& uid) {
        // The table holds hashes only, so the id is hashed the same way deleteUser() does.
        return c.exec("SELECT 1 FROM deleted_users WHERE uid_hash = $1", {crypto::sha256Hex(uid)}).rows() > 0;
    }

    // Runs within the caller's transaction. Insert and replacement both draw a new version, which
    // the notification carries; `announce` is false only when the caller sends one "*" for the
    // whole batch.
    void putDocument(pg::Connection& c, const cloud::Path& path, const std::string& fields,
                     const std::string& userId, bool announce = true) {
        auto version =
            c.exec("INSERT INTO documents(path, parent, fields, user_id, version, updated) "
                   "VALUES($1, $2, $3, $4, nextval('document_versions'), $5) "
                   "ON CONFLICT (path) DO UPDATE SET fields = excluded.fields, user_id = excluded.user_id, "
                   "version = excluded.version, updated = excluded.updated RETURNING version",
                   {path.string(), path.parent().string(), fields, userId, now()})
                .integer(0, 0);
        if (announce) notify(c, payloadPath(path.string()), version);
    }

    bool deleteDocument(pg::Connection& c, const cloud::Path& path) {
        // The sequence is advanced only for a row that was deleted, so removing a missing document
        // draws no version and announces nothing.
        auto r = c.exec("DELETE FROM documents WHERE path = $1 RETURNING nextval('document_versions')",
                        {path.string()});
        if (r.rows() == 0) return false;
        notify(c, payloadPath(path.string()), r.integer(0, 0));
        return true;
    }

    // Tells the other servers, when this transaction commits (and only then), that `path` changed.
    void notify(pg::Connection& c, const std::string& path, std::optional<std::int64_t> version = {}) {
        // With no version at hand, as for "*", the statement draws one, so the payload keeps its
        // three parts and deliver() can split it.
        if (version)
            c.exec("SELECT pg_notify($1, $2)",
                   {channel, instance_ + " " + std::to_string(*version) + " " + path});
        else
            c.exec("SELECT pg_notify($1, $2 || ' ' || nextval('document_versions') || ' ' || $3)",
                   {channel, instance_, path});
    }

    void notifyAll(pg::Connection& c, const std::vector<std::string>& paths) {
        if (paths.empty()) return;
        // The limit is tested on the number of paths, as in putDocumentsOnce(): 1000 are sent
        // singly, 1001 as one "*".
        if (paths.size() > maxNotificationsPerWrite) {
            notify(c, "*");
            return;
        }
        // One statement sends a notification per path, sparing a round trip for each. A path over
        // the size limit becomes "*" by itself, by the same byte count as payloadPath().
        c.exec("SELECT pg_notify($1, $2 || ' ' || nextval('document_versions') || ' ' || "
               "CASE WHEN octet_length(p) > $3 THEN '*' ELSE p END) FROM unnest($4::text[]) AS p",
               {channel, instance_, static_cast<std::int64_t>(maxNotifiedPath), pg::textArray(paths)});
    }

    // Mutable because const reads borrow connections from it too.
    mutable pg::Pool pool_;
    const std::string instance_;
    // Guards only the pointer below; the watcher has a mutex of its own.
    std::mutex watchMutex_;
    std::shared_ptr<ChangeWatcher> watcher_;
};

} // namespace

bool isPostgresURL(const std::string& url) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Upper-case schemes do not pass it.
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

// Connects and migrates before it returns, so a malformed URL, an unreachable server or a schema
// that is too new throws here.
std::unique_ptr<Store> openPostgresStore(const std::string& url) {
    return std::make_unique<PostgresStore>(url);
}

} // namespace server
