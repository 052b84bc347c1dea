#include "Server/Store.h"

#include "Cloud/Json.h"
#include "Server/JsonText.h"

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <stdexcept>

namespace server {

namespace {

// Numbered migrations: entry i takes the schema from version i to i + 1. Append only.
const char* const migrations[] = {
    R"sql(
    CREATE TABLE users (
        uid TEXT PRIMARY KEY,
        token_hash TEXT NOT NULL UNIQUE,
        created REAL NOT NULL
    );
    CREATE TABLE documents (
        path TEXT PRIMARY KEY,
        parent TEXT NOT NULL,
        fields TEXT NOT NULL,
        updated REAL NOT NULL
    );
    CREATE INDEX documents_parent ON documents(parent);
    CREATE TABLE objects (
        path TEXT PRIMARY KEY,
        content_type TEXT NOT NULL,
        size INTEGER NOT NULL,
        download_token TEXT NOT NULL,
        updated REAL NOT NULL
    );
    CREATE TABLE analytics_events (
        id INTEGER PRIMARY KEY,
        uid TEXT NOT NULL,
        name TEXT NOT NULL,
        parameters TEXT NOT NULL,
        created REAL NOT NULL
    );
    CREATE TABLE user_properties (
        uid TEXT NOT NULL,
        name TEXT NOT NULL,
        value TEXT NOT NULL,
        updated REAL NOT NULL,
        PRIMARY KEY (uid, name)
    );
    CREATE TABLE jobs (
        id INTEGER PRIMARY KEY,
        kind TEXT NOT NULL,
        payload TEXT NOT NULL,
        run_at REAL NOT NULL,
        state TEXT NOT NULL,
        attempts INTEGER NOT NULL DEFAULT 0,
        last_error TEXT NOT NULL DEFAULT ''
    );
    CREATE INDEX jobs_due ON jobs(state, run_at);
    )sql",
};

// Wall-clock seconds with a fraction, used for the created and updated columns. The system clock
// can be set back, so later rows may carry smaller times.
double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One prepared statement, finalized on scope exit.
class Statement {
  public:
    // Compiles just the first statement in `sql`; scripts with several go through Impl::exec. When
    // preparing fails, SQLite leaves stmt_ null, so nothing leaks although the destructor does not
    // run after a throw.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    }
    // Methods create their Statement after taking the lock, so it is finalized before the mutex is
    // released.
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same handle twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, result columns from 0. SQLITE_TRANSIENT makes SQLite copy the text,
    // which is needed because arguments such as path.string() are gone before a later step().
    // Returning the Statement lets calls be chained.
    Statement& bind(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, double value) {
        sqlite3_bind_double(stmt_, index, value);
        return *this;
    }
    // A plain int argument would be ambiguous between this overload and the double one, so callers
    // pass a std::int64_t.
    Statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    // True while there is a row.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Constraint violations and a lock that stayed busy past the timeout also end up here, so
        // callers see them as exceptions.
        throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
    }
    // For statements whose rows do not matter: steps to the end and drops any row.
    void run() {
        while (step()) {
        }
    }
    std::string text(int column) const {
        // The text is fetched before its length, so that the byte count is that of the UTF-8 form.
        // It is copied because SQLite's pointer is good only until the next step or finalize. NULL
        // becomes an empty string.
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Text that does not parse gives empty fields instead of an error, so such a document still reads
// as existing.
cloud::Fields decodeFields(const std::string& text) {
    auto value = cloud::json::parseValue(text);
    return value ? value->asMap() : cloud::Fields{};
}

} // namespace

// The helpers here do not lock: the caller holds the mutex, except in the constructor, where no
// other thread has the object yet. The mutex is not recursive, so a Store method must not call
// another locking one while holding it.
struct Store::Impl {
    sqlite3* db = nullptr;
    mutable std::mutex mutex;

    // Runs every statement in `sql`, as a migration with several CREATEs needs. SQLite allocates
    // the error message, so it is copied and freed before the throw.
    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "unknown error";
            sqlite3_free(message);
            throw std::runtime_error("sqlite: " + text);
        }
    }
    // A new database reports 0, which makes the migrations start at the first entry.
    int userVersion() {
        Statement s(db, "PRAGMA user_version");
        return s.step() ? static_cast<int>(s.integer(0)) : 0;
    }
};

Store::Store(const std::filesystem::path& file) : impl_(std::make_unique<Impl>()) {
    if (sqlite3_open_v2(file.c_str(), &impl_->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; the message must be read
        // from it before it is closed.
        std::string message = impl_->db ? sqlite3_errmsg(impl_->db) : "out of memory";
        sqlite3_close(impl_->db);
        throw std::runtime_error("cannot open " + file.string() + ": " + message);
    }
    // Waits up to 5000 ms for another connection's lock before failing. Set first, so that it
    // already covers the switch to WAL.
    sqlite3_busy_timeout(impl_->db, 5000);
    impl_->exec("PRAGMA journal_mode=WAL");
    // NORMAL in WAL mode: a committed transaction is in the WAL file before the call returns, so it
    // survives the process being killed (only a power loss could take the last commits).
    impl_->exec("PRAGMA synchronous=NORMAL");
    // Holds for this connection only and has no effect inside a transaction, so it comes before
    // the migrations.
    impl_->exec("PRAGMA foreign_keys=ON");
    int version = impl_->userVersion();
    const int latest = static_cast<int>(std::size(migrations));
    // With one entry, a new file at version 0 runs migrations[0] and becomes version 1; at the
    // next opening the loop has nothing to do.
    for (int v = version; v < latest; ++v) {
        // Takes the write lock at once, not at the first change inside the migration.
        impl_->exec("BEGIN IMMEDIATE");
        try {
            impl_->exec(migrations[v]);
            impl_->exec(("PRAGMA user_version=" + std::to_string(v + 1)).c_str());
            impl_->exec("COMMIT");
        } catch (...) {
            impl_->exec("ROLLBACK");
            throw;
        }
    }
}

Store::~Store() {
    // Statements live only inside methods, so none is open here, provided no other thread is still
    // in a call.
    sqlite3_close(impl_->db);
}

int Store::schemaVersion() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->userVersion();
}

// A plain insert with no conflict clause: a uid or token hash that is already there breaks a
// constraint and throws.
void Store::addUser(const std::string& uid, const std::string& tokenHash) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "INSERT INTO users(uid, token_hash, created) VALUES(?, ?, ?)")
        .bind(1, uid)
        .bind(2, tokenHash)
        .bind(3, now())
        .run();
}

// Compares the hash as given, so the caller hashes the token first. The column is unique, so at
// most one user matches.
std::optional<std::string> Store::userForTokenHash(const std::string& tokenHash) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT uid FROM users WHERE token_hash = ?");
    s.bind(1, tokenHash);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

// A missing document is not an error: the snapshot still carries the path, and `exists` is set
// only when a row was found.
cloud::DocumentSnapshot Store::document(const cloud::Path& path) const {
    cloud::DocumentSnapshot snapshot;
    snapshot.path = path;
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT fields FROM documents WHERE path = ?");
    s.bind(1, path.string());
    if (s.step()) {
        snapshot.exists = true;
        snapshot.fields = decodeFields(s.text(0));
    }
    return snapshot;
}

std::vector<cloud::DocumentSnapshot> Store::collection(const cloud::Path& collection) const {
    std::vector<cloud::DocumentSnapshot> out;
    std::lock_guard lock(impl_->mutex);
    // Matches the parent that putDocument stored, so documents nested deeper are left out. The
    // order is by path text, where "a10" comes before "a2".
    Statement s(impl_->db, "SELECT path, fields FROM documents WHERE parent = ? ORDER BY path");
    s.bind(1, collection.string());
    while (s.step()) {
        auto path = cloud::Path::parse(s.text(0));
        // A stored path that no longer parses is skipped, so one bad row does not fail the whole
        // listing.
        if (!path) continue;
        out.push_back({*path, true, decodeFields(s.text(1))});
    }
    return out;
}

void Store::putDocument(const cloud::Path& path, const cloud::Fields& fields) {
    // Encoded before locking, to keep the time under the mutex short.
    std::string text = jsonText(cloud::Value(cloud::Value::Map(fields)));
    std::lock_guard lock(impl_->mutex);
    // An existing document has its fields replaced as a whole, not merged. The parent stays as it
    // is, since it follows from the path.
    Statement(impl_->db,
              "INSERT INTO documents(path, parent, fields, updated) VALUES(?, ?, ?, ?) "
              "ON CONFLICT(path) DO UPDATE SET fields = excluded.fields, updated = excluded.updated")
        .bind(1, path.string())
        .bind(2, path.parent().string())
        .bind(3, text)
        .bind(4, now())
        .run();
}

bool Store::deleteDocument(const cloud::Path& path) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "DELETE FROM documents WHERE path = ?").bind(1, path.string()).run();
    // The count belongs to the connection's latest write, so it must be read under the same lock
    // as the DELETE.
    return sqlite3_changes(impl_->db) > 0;
}

void Store::putObject(const ObjectRecord& object) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db,
              "INSERT INTO objects(path, content_type, size, download_token, updated) VALUES(?, ?, ?, ?, ?) "
              "ON CONFLICT(path) DO UPDATE SET content_type = excluded.content_type, size = excluded.size, "
              "download_token = excluded.download_token, updated = excluded.updated")
        .bind(1, object.path)
        .bind(2, object.contentType)
        .bind(3, object.size)
        .bind(4, object.downloadToken)
        .bind(5, now())
        .run();
}

std::optional<ObjectRecord> Store::object(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT path, content_type, size, download_token FROM objects WHERE path = ?");
    s.bind(1, path);
    if (!s.step()) return std::nullopt;
    // Filled by position: the order of the selected columns must match the order of the members in
    // ObjectRecord.
    return ObjectRecord{s.text(0), s.text(1), s.integer(2), s.text(3)};
}

bool Store::deleteObject(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "DELETE FROM objects WHERE path = ?").bind(1, path).run();
    return sqlite3_changes(impl_->db) > 0;
}

// Adds a row on each call, so equal events are counted separately by eventCount.
void Store::addEvent(const std::string& uid, const std::string& name, const cloud::Value& parameters) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "INSERT INTO analytics_events(uid, name, parameters, created) VALUES(?, ?, ?, ?)")
        .bind(1, uid)
        .bind(2, name)
        .bind(3, jsonText(parameters))
        .bind(4, now())
        .run();
}

void Store::setUserProperty(const std::string& uid, const std::string& name, const cloud::Value& value) {
    std::lock_guard lock(impl_->mutex);
    // Setting null removes the row, which matches userProperty answering null for a property that
    // is not there.
    if (value.isNull()) {
        Statement(impl_->db, "DELETE FROM user_properties WHERE uid = ? AND name = ?")
            .bind(1, uid)
            .bind(2, name)
            .run();
        return;
    }
    Statement(impl_->db,
              "INSERT INTO user_properties(uid, name, value, updated) VALUES(?, ?, ?, ?) "
              "ON CONFLICT(uid, name) DO UPDATE SET value = excluded.value, updated = excluded.updated")
        .bind(1, uid)
        .bind(2, name)
        .bind(3, jsonText(value))
        .bind(4, now())
        .run();
}

std::int64_t Store::eventCount(const std::string& uid) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT COUNT(*) FROM analytics_events WHERE uid = ?");
    s.bind(1, uid);
    return s.step() ? s.integer(0) : 0;
}

cloud::Value Store::userProperty(const std::string& uid, const std::string& name) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT value FROM user_properties WHERE uid = ? AND name = ?");
    s.bind(1, uid).bind(2, name);
    if (!s.step()) return {};
    // Text that does not parse also reads as null, so callers cannot tell it from a missing
    // property.
    return cloud::json::parseValue(s.text(0)).value_or(cloud::Value());
}

std::int64_t Store::addJob(const std::string& kind, const cloud::Value& payload, double runAt) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "INSERT INTO jobs(kind, payload, run_at, state) VALUES(?, ?, ?, 'pending')")
        .bind(1, kind)
        .bind(2, jsonText(payload))
        .bind(3, runAt)
        .run();
    // The row id is kept per connection; reading it under the lock keeps another thread's insert
    // from replacing it.
    return sqlite3_last_insert_rowid(impl_->db);
}

// Only looks, and does not compare run_at with the clock: the job may lie in the future, so the
// caller checks runAt and then calls claimJob. Equal times go by lower id: with job 1 due at 20
// and jobs 2 and 3 at 10, it answers job 2.
std::optional<JobRecord> Store::nextPendingJob() const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT id, kind, payload, run_at, attempts FROM jobs WHERE state = 'pending' "
                           "ORDER BY run_at, id LIMIT 1");
    if (!s.step()) return std::nullopt;
    return JobRecord{s.integer(0), s.text(1), cloud::json::parseValue(s.text(2)).value_or(cloud::Value()),
                     s.real(3), static_cast<int>(s.integer(4))};
}

// The check on 'pending' and the change are one statement, so when two callers saw the same job,
// the first changes one row and gets true, the second changes none and gets false. A record read
// before the claim still has the old count: attempts 0 there is 1 in the table.
bool Store::claimJob(std::int64_t id) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db,
              "UPDATE jobs SET state = 'running', attempts = attempts + 1 WHERE id = ? AND state = 'pending'")
        .bind(1, id)
        .run();
    return sqlite3_changes(impl_->db) > 0;
}

// Does not look at the current state, and an unknown id changes nothing without an error.
void Store::finishJob(std::int64_t id, bool succeeded, const std::string& error) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "UPDATE jobs SET state = ?, last_error = ? WHERE id = ?")
        .bind(1, std::string(succeeded ? "done" : "failed"))
        .bind(2, error)
        .bind(3, id)
        .run();
}

void Store::requeueRunningJobs() {
    std::lock_guard lock(impl_->mutex);
    // Attempts are kept, so an interrupted run still counts: a job claimed once has attempts 1
    // here and 2 after the next claim.
    impl_->exec("UPDATE jobs SET state = 'pending' WHERE state = 'running'");
}

std::string Store::jobState(std::int64_t id) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT state FROM jobs WHERE id = ?");
    s.bind(1, id);
    // An empty string means there is no such job; the states written here are pending, running,
    // done and failed.
    return s.step() ? s.text(0) : std::string();
}

} // namespace server
