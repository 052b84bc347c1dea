/*
 * Keeps accounts, documents, object records, analytics, jobs and limit counters in one SQLite
 * file, reached through a single connection. The constructor opens the file, checks it and brings
 * its schema up to date before any other method can run. Methods that query the database hold the
 * shared mutex for the whole call, and those that must read and write as one step also run inside
 * `transaction`. A job goes from addJob to claimNextJob, is kept alive by renewJobLeases, and ends
 * in finishJob or returns to the queue through rescheduleJob. deleteUser leaves a hashed mark
 * behind, which putObject and addJob test before they write.
 */
#include "Server/SqliteStore.h"

#include "Cloud/Json.h"
#include "Kit/Foundation/Sqlite.h"
#include "Server/Crypto.h"
#include "Server/JsonText.h"
#include "Server/StoreValues.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <type_traits>

namespace server {

using storevalues::decodeFields;
using storevalues::now;
using storevalues::ownerOf;
using storevalues::rewritePrefix;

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
    R"sql(
    CREATE TABLE meta (
        key TEXT PRIMARY KEY,
        value TEXT NOT NULL
    );
    )sql",
    // Download tokens as hashes (the clear column stays only for addresses already handed out),
    // a generation per object version, job owners for fair turns and deletion, limit counters,
    // and deleted accounts (as hashes) so late work cannot write for them.
    R"sql(
    ALTER TABLE objects ADD COLUMN token_hash TEXT NOT NULL DEFAULT '';
    ALTER TABLE objects ADD COLUMN generation TEXT NOT NULL DEFAULT '';
    UPDATE objects SET generation = lower(hex(randomblob(16)));
    ALTER TABLE jobs ADD COLUMN owner TEXT NOT NULL DEFAULT '';
    UPDATE jobs SET owner = COALESCE(json_extract(payload, '$.uid'), '')
        WHERE json_valid(payload) AND json_type(payload, '$.uid') = 'text';
    CREATE INDEX jobs_owner ON jobs(owner, state);
    CREATE TABLE job_turns (
        owner TEXT PRIMARY KEY,
        last_turn INTEGER NOT NULL
    );
    CREATE TABLE limit_counters (
        key TEXT PRIMARY KEY,
        window_start REAL NOT NULL,
        hits INTEGER NOT NULL
    );
    CREATE TABLE deleted_users (
        uid_hash TEXT PRIMARY KEY,
        deleted REAL NOT NULL
    );
    )sql",
    // Leases of running jobs: a job whose lease ran out lost its worker and is due again.
    R"sql(
    ALTER TABLE jobs ADD COLUMN lease_until REAL NOT NULL DEFAULT 0;
    )sql",
};

// A failed SQLite call with its result code; a full disk becomes StorageFull.
void fail(sqlite3* db, const std::string& what) {
    // An extended result code carries its primary code in the low byte, so the mask is needed to
    // compare with one: 266 (a read error) & 0xff gives 10, the general I/O error.
    if ((sqlite3_errcode(db) & 0xff) == SQLITE_FULL) throw StorageFull(what + ": " + sqlite3_errmsg(db));
    kit::sqlite::fail(db, what);
}

using SqliteError = kit::sqlite::Error;
using kit::sqlite::meansDamage;

// A prepared statement whose failures name a full disk as StorageFull.
class Statement : public kit::sqlite::Statement {
  public:
    Statement(sqlite3* db, const char* sql) : kit::sqlite::Statement(db, sql, &fail) {}
};

} // namespace

// The helpers here do not lock. Apart from `open`, which runs during construction, they expect the
// calling method to hold `mutex` already.
struct SqliteStore::Impl {
    // Null before `open` and again after a failed one; sqlite3_close accepts null and does
    // nothing.
    sqlite3* db = nullptr;
    // Not recursive: a public method that calls another locking one while holding it would
    // deadlock, so shared work belongs in Impl. It also covers sqlite3_changes and
    // sqlite3_last_insert_rowid, which report on the connection's latest statement and would
    // otherwise pick up another thread's.
    mutable std::mutex mutex;

    void exec(const char* sql) { kit::sqlite::exec(db, sql, &fail); }
    // Runs `work` in one transaction, rolled back when it throws.
    template <typename Work> auto transaction(Work work) {
        // SQLite does not nest BEGIN, so `work` must not start a transaction of its own. IMMEDIATE
        // takes the write lock at once, so what `work` reads cannot be changed by another
        // connection before it writes.
        exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                exec("COMMIT");
            } else {
                // The result is held back until COMMIT went through; if the commit fails, the
                // caller gets the exception and no value.
                auto out = work();
                exec("COMMIT");
                return out;
            }
        } catch (...) {
            // Called directly with its result ignored: on some errors, such as a full disk, SQLite
            // may have rolled back already and this fails. Throwing here would hide the error that
            // matters.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    void open(const std::filesystem::path& file);
    // Fills the token_hash column for objects that have a clear token. It is done in code because
    // SQLite has no built-in SHA-256 function.
    void hashLegacyTokens() {
        std::vector<std::pair<std::string, std::string>> rows;
        {
            // The rows are gathered first and the statement ends with this block, so the updates
            // below do not change a table that is still being read.
            Statement s(db, "SELECT path, download_token FROM objects WHERE download_token != ''");
            while (s.step())
                rows.emplace_back(s.text(0), crypto::sha256Hex(s.text(1)));
        }
        for (const auto& [path, hash] : rows)
            Statement(db, "UPDATE objects SET token_hash = ? WHERE path = ?")
                .bind(1, hash)
                .bind(2, path)
                .run();
    }
    // Inserts or replaces a document; `fields` is already JSON text. On a conflict `parent` stays
    // as it is, because it follows from the path and the path is the same.
    void putDocument(const cloud::Path& path, const std::string& fields) {
        Statement(db, "INSERT INTO documents(path, parent, fields, updated) VALUES(?, ?, ?, ?) "
                      "ON CONFLICT(path) DO UPDATE SET fields = excluded.fields, updated = excluded.updated")
            .bind(1, path.string())
            .bind(2, path.parent().string())
            .bind(3, fields)
            .bind(4, now())
            .run();
    }
    // The table holds only hashes, so the id has to be hashed the same way as in deleteUser to
    // find its row.
    bool deleted(const std::string& uid) {
        Statement s(db, "SELECT 1 FROM deleted_users WHERE uid_hash = ?");
        s.bind(1, crypto::sha256Hex(uid));
        return s.step();
    }
    // The number of migrations applied so far, kept in the database header; a new file has 0.
    int userVersion() {
        Statement s(db, "PRAGMA user_version");
        return s.step() ? static_cast<int>(s.integer(0)) : 0;
    }
};

// Sets up the connection, then checks the pages, then migrates, so no migration touches a file
// that failed the check. On a throw `db` may still be open; the constructor closes it.
void SqliteStore::Impl::open(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite hands back a handle even when opening fails, so that the error can be read from
        // it. Without one there is nothing to ask, and `fail` must not be called.
        if (!db) throw std::runtime_error("cannot open " + file.string() + ": out of memory");
        fail(db, "cannot open " + file.string());
    }
    // Created with the process's umask; the owner's alone from here on (the WAL and shared-memory
    // files take the mode of the database file).
    ::chmod(file.c_str(), 0600);
    // Waits up to 5000 ms for a lock held by another connection before a call fails as busy. It is
    // set before the journal mode because that change can need a lock too.
    sqlite3_busy_timeout(db, 5000);
    exec("PRAGMA journal_mode=WAL");
    // NORMAL in WAL mode: a committed transaction is in the WAL file before the call returns, so it
    // survives the process being killed (only a power loss could take the last commits).
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    // Deleted rows are overwritten on disk, not left in free pages: "delete my data" means it.
    exec("PRAGMA secure_delete=ON");
    {
        // A truncated or overwritten file may still open; this reads every page once.
        Statement check(db, "PRAGMA quick_check");
        // A sound file gives the single row "ok"; otherwise the rows describe problems and the
        // first is enough for the message. No row at all leaves an empty verdict, which counts as
        // failed.
        std::string verdict = check.step() ? check.text(0) : std::string();
        // Thrown with SQLITE_CORRUPT, although no call returned it, so the constructor can judge
        // this like any other SQLite error by its code.
        if (verdict != "ok") throw SqliteError(SQLITE_CORRUPT, "integrity check: " + verdict);
    }
    int version = userVersion();
    const int latest = static_cast<int>(std::size(migrations));
    // A file at version 1 runs entries 1, 2 and 3 and ends at version 4; one already at the latest
    // version runs none. Each step has its own transaction, so an interruption leaves the file at
    // a whole version and the next start goes on from there.
    for (int v = version; v < latest; ++v) {
        exec("BEGIN IMMEDIATE");
        try {
            exec(migrations[v]);
            // Entry 2 adds token_hash, so the hashing can only follow it. Being in the same
            // transaction, the version never moves on with hashes left unfilled.
            if (v == 2) hashLegacyTokens();
            exec(("PRAGMA user_version=" + std::to_string(v + 1)).c_str());
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

SqliteStore::SqliteStore(const std::filesystem::path& file) : impl_(std::make_unique<Impl>()), file_(file) {
    std::error_code ec;
    // Asked before opening, since `open` creates a missing file and the difference between a new
    // store and a damaged one would be lost.
    bool existed = std::filesystem::exists(file, ec);
    // SQLite takes a file of zero bytes for a new database. Without this test, a store whose
    // contents were lost would quietly start out empty.
    if (existed && std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == 0 &&
        !ec)
        throw DamagedStore("cannot read " + file.string() + ": empty file");
    try {
        impl_->open(file);
    } catch (const SqliteError& e) {
        // The destructor does not run when a constructor throws, and Impl does not close the
        // handle itself, so both handlers do it here.
        sqlite3_close(impl_->db);
        impl_->db = nullptr;
        // A missing folder is not damage; a file that is there and cannot be used is.
        if (existed && meansDamage(e.code)) throw DamagedStore(std::string(e.what()));
        throw std::runtime_error(e.what());
    } catch (...) {
        // Errors of other types, such as StorageFull, are passed on unchanged so that callers can
        // still tell them apart.
        sqlite3_close(impl_->db);
        impl_->db = nullptr;
        throw;
    }
}

SqliteStore::~SqliteStore() {
    sqlite3_close(impl_->db);
}

std::string SqliteStore::description() const {
    return "the SQLite file " + file_.string();
}

int SqliteStore::schemaVersion() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->userVersion();
}

// A plain INSERT: an id or token hash that is already taken breaks a constraint and fails, and the
// existing account is not overwritten.
void SqliteStore::addUser(const std::string& uid, const std::string& tokenHash) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "INSERT INTO users(uid, token_hash, created) VALUES(?, ?, ?)")
        .bind(1, uid)
        .bind(2, tokenHash)
        .bind(3, now())
        .run();
}

// Callers pass the hash, as the clear token is not in the table. The column is unique, so at most
// one user matches.
std::optional<std::string> SqliteStore::userForTokenHash(const std::string& tokenHash) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT uid FROM users WHERE token_hash = ?");
    s.bind(1, tokenHash);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

// A missing document is no error: the snapshot comes back with its path set, `exists` false and no
// fields.
cloud::DocumentSnapshot SqliteStore::document(const cloud::Path& path) const {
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

std::vector<cloud::DocumentSnapshot> SqliteStore::collection(const cloud::Path& collection) const {
    std::vector<cloud::DocumentSnapshot> out;
    std::lock_guard lock(impl_->mutex);
    // Matches direct children only. Documents in a collection nested under one of these have a
    // different parent and are left out.
    Statement s(impl_->db, "SELECT path, fields FROM documents WHERE parent = ? ORDER BY path");
    s.bind(1, collection.string());
    while (s.step()) {
        auto path = cloud::Path::parse(s.text(0));
        // A stored path that does not parse is skipped, so one bad row does not make the whole
        // collection unreadable.
        if (!path) continue;
        out.push_back({*path, true, decodeFields(s.text(1))});
    }
    return out;
}

void SqliteStore::putDocument(const cloud::Path& path, const cloud::Fields& fields) {
    // The text is made before locking, so other threads do not wait for the encoding.
    std::string text = jsonText(cloud::Value(cloud::Value::Map(fields)));
    std::lock_guard lock(impl_->mutex);
    impl_->putDocument(path, text);
}

// Writes the documents unless `marker` was recorded before, and tells whether it did. Documents
// and marker commit together: after a failure halfway neither is there, and a later call does the
// whole work again.
bool SqliteStore::putDocumentsOnce(const std::string& marker,
                                   const std::vector<std::pair<cloud::Path, cloud::Fields>>& documents) {
    std::lock_guard lock(impl_->mutex);
    // BEGIN IMMEDIATE takes the write lock before the marker is read, so of two writers on one
    // store the second finds the first one's marker.
    return impl_->transaction([&] {
        {
            Statement s(impl_->db, "SELECT 1 FROM meta WHERE key = ?");
            s.bind(1, marker);
            if (s.step()) return false;
        }
        for (const auto& [path, fields] : documents)
            impl_->putDocument(path, jsonText(cloud::Value(cloud::Value::Map(fields))));
        Statement(impl_->db, "INSERT INTO meta(key, value) VALUES(?, '1')").bind(1, marker).run();
        return true;
    });
}

// Reads, decides and writes as one step, so no other writer can change the document in between.
// `decide` runs with the mutex held and must not call the store; if it throws, nothing is changed.
// A decision that is neither put nor remove leaves the document alone.
DocumentDecision::Kind SqliteStore::changeDocument(
    const cloud::Path& path,
    const std::function<DocumentDecision(const cloud::DocumentSnapshot& before)>& decide) {
    std::lock_guard lock(impl_->mutex);
    return impl_->transaction([&] {
        cloud::DocumentSnapshot before{path, false, {}};
        {
            Statement s(impl_->db, "SELECT fields FROM documents WHERE path = ?");
            s.bind(1, path.string());
            if (s.step()) {
                before.exists = true;
                before.fields = decodeFields(s.text(0));
            }
        }
        DocumentDecision decision = decide(before);
        if (decision.kind == DocumentDecision::Kind::put)
            impl_->putDocument(path, jsonText(cloud::Value(cloud::Value::Map(decision.fields))));
        else if (decision.kind == DocumentDecision::Kind::remove)
            Statement(impl_->db, "DELETE FROM documents WHERE path = ?").bind(1, path.string()).run();
        return decision.kind;
    });
}

bool SqliteStore::deleteDocument(const cloud::Path& path) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "DELETE FROM documents WHERE path = ?").bind(1, path.string()).run();
    // Counts the rows of the DELETE just run, so false means there was no such document.
    return sqlite3_changes(impl_->db) > 0;
}

// Stores or replaces the record of an object, not its bytes. The deleted-account test shares the
// transaction with the write, so an account cannot be deleted between the two.
void SqliteStore::putObject(const ObjectRecord& object) {
    std::lock_guard lock(impl_->mutex);
    impl_->transaction([&] {
        // The owner is the first part of the path: "u1/a/b.png" belongs to "u1". Without a slash,
        // `find` gives npos and the whole path is taken as the owner.
        auto owner = object.path.substr(0, object.path.find('/'));
        if (impl_->deleted(owner)) throw UserGone("the account of " + object.path + " was deleted");
        // A token the store must not know is given as its hash only (see ObjectRecord).
        Statement(
            impl_->db,
            "INSERT INTO objects(path, content_type, size, download_token, token_hash, generation, updated) "
            "VALUES(?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(path) DO UPDATE SET content_type = excluded.content_type, size = excluded.size, "
            "download_token = excluded.download_token, token_hash = excluded.token_hash, "
            "generation = excluded.generation, updated = excluded.updated")
            .bind(1, object.path)
            .bind(2, object.contentType)
            .bind(3, object.size)
            .bind(4, object.legacyToken ? object.downloadToken : std::string())
            .bind(5, object.tokenHash)
            .bind(6, object.generation)
            .bind(7, now())
            .run();
    });
}

std::int64_t SqliteStore::storedBytes(const std::string& uid) const {
    // The closing slash keeps user "u1" from being charged for objects under "u10/".
    const std::string prefix = uid + "/";
    std::lock_guard lock(impl_->mutex);
    // SUM over no rows is NULL, which COALESCE turns into 0 for a user without objects.
    Statement s(impl_->db, "SELECT COALESCE(SUM(size), 0) FROM objects WHERE substr(path, 1, ?) = ?");
    s.bind(1, static_cast<std::int64_t>(prefix.size())).bind(2, prefix);
    return s.step() ? s.integer(0) : 0;
}

std::optional<ObjectRecord> SqliteStore::object(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT path, content_type, size, download_token, token_hash, generation "
                           "FROM objects WHERE path = ?");
    s.bind(1, path);
    if (!s.step()) return std::nullopt;
    // Filled by position, so the SELECT list and the leading members of ObjectRecord must keep the
    // same order.
    ObjectRecord record{s.text(0), s.text(1), s.integer(2), s.text(3), s.text(4), s.text(5)};
    // Not stored as such: putObject leaves the clear column empty unless the token is a legacy
    // one, so a filled column tells them apart.
    record.legacyToken = !record.downloadToken.empty();
    return record;
}

// Removes the record only; the object's bytes are not touched here. False means there was none.
bool SqliteStore::deleteObject(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "DELETE FROM objects WHERE path = ?").bind(1, path).run();
    return sqlite3_changes(impl_->db) > 0;
}

void SqliteStore::addEvent(const std::string& uid, const std::string& name, const cloud::Value& parameters) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "INSERT INTO analytics_events(uid, name, parameters, created) VALUES(?, ?, ?, ?)")
        .bind(1, uid)
        .bind(2, name)
        .bind(3, jsonText(parameters))
        .bind(4, now())
        .run();
}

void SqliteStore::setUserProperty(const std::string& uid, const std::string& name,
                                  const cloud::Value& value) {
    std::lock_guard lock(impl_->mutex);
    // Setting null removes the property. userProperty returns null for a missing row, so both
    // sides agree that null means "not set".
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

std::int64_t SqliteStore::eventCount(const std::string& uid) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT COUNT(*) FROM analytics_events WHERE uid = ?");
    s.bind(1, uid);
    return s.step() ? s.integer(0) : 0;
}

cloud::Value SqliteStore::userProperty(const std::string& uid, const std::string& name) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT value FROM user_properties WHERE uid = ? AND name = ?");
    s.bind(1, uid).bind(2, name);
    if (!s.step()) return {};
    // Text that does not parse reads as null, the same as a property that was never set.
    return cloud::json::parseValue(s.text(0)).value_or(cloud::Value());
}

namespace {

// Reads by position: id, kind, payload, run_at, attempts, owner. Each SELECT passed in here must
// list its columns in that order. A payload that does not parse becomes null and the job is still
// returned.
JobRecord jobFrom(Statement& s) {
    return JobRecord{s.integer(0),
                     s.text(1),
                     cloud::json::parseValue(s.text(2)).value_or(cloud::Value()),
                     s.real(3),
                     static_cast<int>(s.integer(4)),
                     s.text(5)};
}

} // namespace

// The owner is taken from the payload and stored in its own column, for turns, limits and
// deletion. Work without an owner skips the deleted-account test.
std::int64_t SqliteStore::addJob(const std::string& kind, const cloud::Value& payload, double runAt) {
    const std::string owner = ownerOf(payload);
    std::lock_guard lock(impl_->mutex);
    // Work a running job would queue for an account deleted meanwhile.
    if (!owner.empty() && impl_->deleted(owner)) throw UserGone("the account of a new job was deleted");
    Statement(impl_->db,
              "INSERT INTO jobs(kind, payload, run_at, state, owner) VALUES(?, ?, ?, 'pending', ?)")
        .bind(1, kind)
        .bind(2, jsonText(payload))
        .bind(3, runAt)
        .bind(4, owner)
        .run();
    // `id` is an INTEGER PRIMARY KEY and so the same as the rowid. It must be read before the lock
    // is released, or another thread's insert could be reported.
    return sqlite3_last_insert_rowid(impl_->db);
}

// Picks one due job, marks it running and moves its owner to the back of the line, all in one
// transaction, so two workers cannot claim the same job. Empty when nothing may run at `at`.
std::optional<JobRecord> SqliteStore::claimNextJob(double at, std::int64_t maxRunningPerOwner,
                                                   double leaseSeconds) {
    std::lock_guard lock(impl_->mutex);
    return impl_->transaction([&]() -> std::optional<JobRecord> {
        std::optional<JobRecord> job;
        {
            // Owners take turns: the one whose last turn is oldest (or who never had one) goes first.
            // An owner with maxRunningPerOwner jobs running waits (the server's own work never does).
            Statement s(impl_->db,
                        "SELECT j.id, j.kind, j.payload, j.run_at, j.attempts, j.owner FROM jobs j "
                        "LEFT JOIN job_turns t ON t.owner = j.owner "
                        "WHERE ((j.state = 'pending' AND j.run_at <= ?1) OR "
                        "(j.state = 'running' AND j.lease_until > 0 AND j.lease_until < ?1)) "
                        "AND (j.owner = '' OR ?2 <= 0 OR "
                        "(SELECT COUNT(*) FROM jobs r WHERE r.owner = j.owner AND r.state = 'running' "
                        "AND r.lease_until >= ?1) < ?2) "
                        "ORDER BY COALESCE(t.last_turn, 0), j.run_at, j.id LIMIT 1");
            s.bind(1, at).bind(2, maxRunningPerOwner);
            if (!s.step()) return std::nullopt;
            // Read before the update below, so `attempts` in the returned record does not yet
            // include this run.
            job = jobFrom(s);
        }
        Statement(impl_->db,
                  "UPDATE jobs SET state = 'running', attempts = attempts + 1, lease_until = ? WHERE id = ?")
            .bind(1, at + leaseSeconds)
            .bind(2, job->id)
            .run();
        // The new turn number is one above the highest so far. With A at 3 and B at 5, A goes
        // first and gets 6, so B is next if it has work due. Jobs without an owner share one turn
        // under the empty name.
        Statement(impl_->db, "INSERT INTO job_turns(owner, last_turn) "
                             "VALUES(?, (SELECT COALESCE(MAX(last_turn), 0) + 1 FROM job_turns)) "
                             "ON CONFLICT(owner) DO UPDATE SET last_turn = excluded.last_turn")
            .bind(1, job->owner)
            .run();
        return job;
    });
}

// Extends the leases in one transaction, with one commit for the whole list. Jobs that were
// finished, put back or deleted meanwhile do not match the state test and are left alone.
void SqliteStore::renewJobLeases(const std::vector<std::int64_t>& ids, double until) {
    if (ids.empty()) return;
    std::lock_guard lock(impl_->mutex);
    impl_->transaction([&] {
        for (auto id : ids)
            Statement(impl_->db, "UPDATE jobs SET lease_until = ? WHERE id = ? AND state = 'running'")
                .bind(1, until)
                .bind(2, id)
                .run();
    });
}

// Looks at pending jobs only, so a running job whose lease will end does not show up here. The
// time may already be past.
std::optional<double> SqliteStore::nextJobTime() const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT MIN(run_at) FROM jobs WHERE state = 'pending'");
    // MIN gives one row even when no job matches, with NULL in it, so testing for a row is not
    // enough.
    if (!s.step() || s.isNull(0)) return std::nullopt;
    return s.real(0);
}

// The row stays for jobState and the job count, but its payload is emptied so the job's data is
// not kept after it is done. If the row was deleted meanwhile, nothing is updated.
void SqliteStore::finishJob(std::int64_t id, bool succeeded, const std::string& error) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "UPDATE jobs SET state = ?, last_error = ?, payload = '{}' WHERE id = ?")
        .bind(1, std::string(succeeded ? "done" : "failed"))
        .bind(2, error)
        .bind(3, id)
        .run();
}

// Puts back every running job without looking at its lease, so it must not be called while a
// worker still has one, or that job would run twice. Attempts already counted stay counted.
void SqliteStore::requeueRunningJobs() {
    std::lock_guard lock(impl_->mutex);
    impl_->exec("UPDATE jobs SET state = 'pending' WHERE state = 'running'");
}

std::vector<JobRecord> SqliteStore::runningJobs() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<JobRecord> out;
    Statement s(impl_->db,
                "SELECT id, kind, payload, run_at, attempts, owner FROM jobs WHERE state = 'running'");
    while (s.step())
        out.push_back(jobFrom(s));
    return out;
}

std::string SqliteStore::jobState(std::int64_t id) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT state FROM jobs WHERE id = ?");
    s.bind(1, id);
    // An unknown or pruned id gives an empty string, which is none of the stored states.
    return s.step() ? s.text(0) : std::string();
}

// Puts a claimed job back in the queue, with a new payload if one is given, so that the next run
// can go on from it.
void SqliteStore::rescheduleJob(std::int64_t id, double runAt, bool countsAsAttempt, const std::string& error,
                                const std::optional<cloud::Value>& payload) {
    std::lock_guard lock(impl_->mutex);
    if (payload) {
        Statement(impl_->db, "UPDATE jobs SET payload = ? WHERE id = ?")
            .bind(1, jsonText(*payload))
            .bind(2, id)
            .run();
    }
    // claimNextJob has already counted the run. If it should not count, that one is taken back: 2
    // attempts become 3 on claiming and 2 again here.
    Statement(impl_->db, "UPDATE jobs SET state = 'pending', run_at = ?, last_error = ?, "
                         "attempts = attempts - ? WHERE id = ?")
        .bind(1, runAt)
        .bind(2, error)
        .bind(3, static_cast<std::int64_t>(countsAsAttempt ? 0 : 1))
        .bind(4, id)
        .run();
}

// Keeps the `keep` finished jobs with the highest ids: with 130 finished and 100 to keep, 30 go.
// Pending and running jobs are not touched. Returns how many were deleted.
std::int64_t SqliteStore::pruneFinishedJobs(std::int64_t keep) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "DELETE FROM jobs WHERE state IN ('done', 'failed') AND id NOT IN "
                         "(SELECT id FROM jobs WHERE state IN ('done', 'failed') ORDER BY id DESC LIMIT ?)")
        .bind(1, keep)
        .run();
    return sqlite3_changes(impl_->db);
}

// Estimates how many jobs of these kinds run before the next one `owner` would add, following the
// turns of claimNextJob. Delayed jobs count too, as run_at is not looked at.
std::int64_t SqliteStore::jobsAhead(const std::vector<std::string>& kinds, const std::string& owner) const {
    if (kinds.empty()) return 0;
    // Builds one placeholder per kind, "?, ?, ?" for three. Only the marks go into the SQL; the
    // names themselves are bound.
    std::string marks;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        marks += i ? ", ?" : "?";
    std::lock_guard lock(impl_->mutex);
    std::int64_t running = 0, own = 0;
    std::vector<std::int64_t> others;
    Statement s(impl_->db, ("SELECT owner, state, COUNT(*) FROM jobs WHERE kind IN (" + marks +
                            ") AND state IN ('pending', 'running') GROUP BY owner, state")
                               .c_str());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        s.bind(static_cast<int>(i + 1), kinds[i]);
    while (s.step()) {
        if (s.text(1) == "running")
            running += s.integer(2);
        else if (s.text(0) == owner)
            own += s.integer(2);
        else
            others.push_back(s.integer(2));
    }
    // Running jobs of all owners count in full, as do the owner's waiting ones. A new job is the
    // owner's turn number own + 1, and by then each other owner has had at most that many turns.
    // With 2 running, 1 own, and others waiting with 5 and 1, that is 2 + 1 + 2 + 1 = 6.
    std::int64_t ahead = running + own;
    for (auto count : others)
        ahead += std::min(count, own + 1);
    return ahead;
}

std::int64_t SqliteStore::queuedJobs(const std::string& owner, const std::string& kind) const {
    std::lock_guard lock(impl_->mutex);
    // An empty `kind` counts all kinds. It is bound twice because each plain question mark is a
    // parameter of its own.
    Statement s(impl_->db, "SELECT COUNT(*) FROM jobs WHERE owner = ? AND state IN ('pending', 'running') "
                           "AND (? = '' OR kind = ?)");
    s.bind(1, owner).bind(2, kind).bind(3, kind);
    return s.step() ? s.integer(0) : 0;
}

// Counts a hit in a fixed window that starts with the key's first hit. Returns 0 if it was
// admitted, otherwise the seconds to wait. Windows must not be longer than a day (86400 seconds),
// because older rows are dropped during the cleanup, which runs on hits 1, 65, 129 and so on of a
// window.
double SqliteStore::countHit(const std::string& key, double windowSeconds, std::int64_t limit) {
    const double at = now();
    std::lock_guard lock(impl_->mutex);
    return impl_->transaction([&]() -> double {
        double start = at;
        std::int64_t hits = 0;
        {
            Statement s(impl_->db, "SELECT window_start, hits FROM limit_counters WHERE key = ?");
            s.bind(1, key);
            // A window that has ended, even just now, is treated like a missing one: the count
            // starts again at 0 from the present time.
            if (s.step() && s.real(0) + windowSeconds > at) {
                start = s.real(0);
                hits = s.integer(1);
            }
        }
        // With a limit of 200 per 3600 seconds and a window begun at 1000, a further hit at 1900
        // is told to wait 2700. The wait is at least 1 second, so a refusal cannot be mistaken for
        // the 0 of success. Refused hits are not stored and do not lengthen the window.
        if (hits >= limit) return std::max(1.0, start + windowSeconds - at);
        Statement(impl_->db,
                  "INSERT INTO limit_counters(key, window_start, hits) VALUES(?, ?, ?) "
                  "ON CONFLICT(key) DO UPDATE SET window_start = excluded.window_start, hits = excluded.hits")
            .bind(1, key)
            .bind(2, start)
            .bind(3, hits + 1)
            .run();
        // Old windows are dropped now and then, so the table stays as small as the active keys.
        if ((hits + 1) % 64 == 1)
            Statement(impl_->db, "DELETE FROM limit_counters WHERE window_start < ?")
                .bind(1, at - 86400.0)
                .run();
        return 0.0;
    });
}

std::int64_t SqliteStore::jobCount() const {
    std::lock_guard lock(impl_->mutex);
    // Finished jobs count as well until they are pruned.
    Statement s(impl_->db, "SELECT COUNT(*) FROM jobs");
    return s.step() ? s.integer(0) : 0;
}

void SqliteStore::ping() const {
    std::lock_guard lock(impl_->mutex);
    // Reads a real table, so the query has to reach the database; the count itself is not used and
    // a failure shows as an exception.
    Statement s(impl_->db, "SELECT COUNT(*) FROM meta");
    s.step();
}

std::optional<std::string> SqliteStore::meta(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT value FROM meta WHERE key = ?");
    s.bind(1, key);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

void SqliteStore::setMeta(const std::string& key, const std::string& value) {
    std::lock_guard lock(impl_->mutex);
    Statement(impl_->db, "INSERT INTO meta(key, value) VALUES(?, ?) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        .bind(2, value)
        .run();
}

// Changes the storage addresses inside documents from one origin to another and returns how many
// documents changed. The path after the origin is part of the prefix, so an origin ending in port
// 80 does not match one ending in 8080.
std::int64_t SqliteStore::rewriteStorageOrigin(const std::string& from, const std::string& to) {
    const std::string oldPrefix = from + "/v1/storage/", newPrefix = to + "/v1/storage/";
    std::lock_guard lock(impl_->mutex);
    return impl_->transaction([&] {
        std::vector<std::pair<std::string, std::string>> changed;
        {
            // `instr` is only a cheap first filter on the raw text. The decoded fields are then
            // searched by rewritePrefix, and only documents it really changed are written back,
            // after the reading is finished.
            Statement s(impl_->db, "SELECT path, fields FROM documents WHERE instr(fields, ?) > 0");
            s.bind(1, oldPrefix);
            while (s.step()) {
                cloud::Value fields(decodeFields(s.text(1)));
                if (rewritePrefix(fields, oldPrefix, newPrefix))
                    changed.emplace_back(s.text(0), jsonText(fields));
            }
        }
        for (const auto& [path, fields] : changed)
            Statement(impl_->db, "UPDATE documents SET fields = ?, updated = ? WHERE path = ?")
                .bind(1, fields)
                .bind(2, now())
                .bind(3, path)
                .run();
        return static_cast<std::int64_t>(changed.size());
    });
}

bool SqliteStore::isDeletedUser(const std::string& uid) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->deleted(uid);
}

bool SqliteStore::hasUser(const std::string& uid) const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db, "SELECT 1 FROM users WHERE uid = ?");
    s.bind(1, uid);
    return s.step();
}

// Deletes what the store holds on the user in one transaction, so a failure leaves the account
// whole. The paths in the result are gathered before their rows go, since they could not be looked
// up afterwards. `ownTrees` names the collections that have a document, with everything below it,
// per user id.
DeletedUserData SqliteStore::deleteUser(const std::string& uid, const std::vector<std::string>& ownTrees) {
    std::lock_guard lock(impl_->mutex);
    return impl_->transaction([&] {
        DeletedUserData out;
        auto collect = [&](Statement& s) {
            while (s.step())
                if (auto path = cloud::Path::parse(s.text(0))) out.documents.push_back(*path);
        };
        // substr rather than LIKE: LIKE ignores case and would reach a user whose id differs only in case.
        for (const auto& tree : ownTrees) {
            // For tree "users" and id "u1" the root is "users/u1". The document itself matches
            // exactly, and those below it match on the first 9 characters, "users/u1/", so
            // "users/u10" is left out.
            const std::string root = tree + "/" + uid;
            Statement s(impl_->db, "SELECT path FROM documents WHERE path = ? OR substr(path, 1, ?) = ?");
            s.bind(1, root).bind(2, static_cast<std::int64_t>(root.size() + 1)).bind(3, root + "/");
            collect(s);
        }
        {
            // Finds documents outside the user's own trees that name the user in a field.
            // `json_valid` guards `json_extract`, which fails the whole query on malformed text.
            Statement s(impl_->db, "SELECT path FROM documents WHERE json_valid(fields) AND "
                                   "json_extract(fields, '$.userId') = ?");
            s.bind(1, uid);
            collect(s);
        }
        // A document can be found both by its tree and by its userId field. std::unique drops only
        // neighbouring duplicates, so the list must be sorted first.
        std::sort(out.documents.begin(), out.documents.end(),
                  [](const cloud::Path& a, const cloud::Path& b) { return a.string() < b.string(); });
        out.documents.erase(std::unique(out.documents.begin(), out.documents.end()), out.documents.end());
        for (const auto& path : out.documents)
            Statement(impl_->db, "DELETE FROM documents WHERE path = ?").bind(1, path.string()).run();
        {
            const std::string prefix = uid + "/";
            Statement s(impl_->db, "SELECT path FROM objects WHERE substr(path, 1, ?) = ?");
            s.bind(1, static_cast<std::int64_t>(prefix.size())).bind(2, prefix);
            while (s.step())
                out.objects.push_back(s.text(0));
            Statement(impl_->db, "DELETE FROM objects WHERE substr(path, 1, ?) = ?")
                .bind(1, static_cast<std::int64_t>(prefix.size()))
                .bind(2, prefix)
                .run();
        }
        Statement(impl_->db, "DELETE FROM analytics_events WHERE uid = ?").bind(1, uid).run();
        Statement(impl_->db, "DELETE FROM user_properties WHERE uid = ?").bind(1, uid).run();
        {
            // Counted before the rows are deleted below; running jobs are not part of the number.
            Statement s(impl_->db, "SELECT COUNT(*) FROM jobs WHERE owner = ? AND state = 'pending'");
            s.bind(1, uid);
            out.jobs = s.step() ? s.integer(0) : 0;
        }
        // Every row of the user's work goes, finished ones included; a running one finds its row
        // gone and whatever it stores afterwards is refused (objects) or swept after it (documents).
        Statement(impl_->db, "DELETE FROM jobs WHERE owner = ?").bind(1, uid).run();
        Statement(impl_->db, "DELETE FROM job_turns WHERE owner = ?").bind(1, uid).run();
        // Covers the key "user:ID" and keys that continue with a further colon. The 6 is the five
        // characters of "user:" plus that closing colon, so for "u1" the first 8 characters are
        // compared with "user:u1:".
        Statement(impl_->db, "DELETE FROM limit_counters WHERE key = ? OR substr(key, 1, ?) = ?")
            .bind(1, "user:" + uid)
            .bind(2, static_cast<std::int64_t>(uid.size() + 6))
            .bind(3, "user:" + uid + ":")
            .run();
        // Committed together with the deletion, so late work finds either the account or the mark.
        // A repeated deletion keeps the time of the first.
        Statement(impl_->db, "INSERT OR IGNORE INTO deleted_users(uid_hash, deleted) VALUES(?, ?)")
            .bind(1, crypto::sha256Hex(uid))
            .bind(2, now())
            .run();
        // Must stay directly before sqlite3_changes, which reports on the latest statement only.
        // `account` is false if there was no such user, though the id is then marked as deleted
        // all the same.
        Statement(impl_->db, "DELETE FROM users WHERE uid = ?").bind(1, uid).run();
        out.account = sqlite3_changes(impl_->db) > 0;
        return out;
    });
}

} // namespace server
