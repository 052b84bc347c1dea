#pragma once

#include "Cloud/DocumentSnapshot.h"
#include "Cloud/Path.h"
#include "Cloud/Value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

// The store file is there but cannot be used: not a database, corrupt, truncated, unreadable.
struct DamagedStore : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A write failed for lack of room (a full disk): nothing of it was committed.
struct StorageFull : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A write for an account that was deleted (work that was still running when it went).
struct UserGone : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Metadata of one stored object; the bytes live in a file under objects/.
struct ObjectRecord {
    std::string path;
    std::string contentType;
    std::int64_t size = 0;
    // In the clear only for objects written before tokens were derived (their addresses are out);
    // the store otherwise keeps only the hash, and the object store derives the token.
    std::string downloadToken;
    std::string tokenHash;
    // Changes with every write of the path (the entity tag, and the input of a derived token).
    std::string generation;
    // downloadToken is the stored clear one (rather than one the object store derived).
    bool legacyToken = false;
};

// One row of the background job table.
struct JobRecord {
    std::int64_t id = 0;
    std::string kind;
    cloud::Value payload;
    double runAt = 0; // seconds since the epoch
    int attempts = 0;
    // The user the work is for (the payload's "uid"); empty for the server's own work.
    std::string owner;
};

// What deleting a user removed, for the callers that must tell listeners and remove files.
struct DeletedUserData {
    std::vector<cloud::Path> documents;
    std::vector<std::string> objects;
    std::int64_t jobs = 0;
    bool account = false;
};

// lumo.sqlite: users, documents, objects' metadata, analytics and jobs. SQLite in WAL mode; every
// method is one transaction that is committed when it returns, so whatever a caller acknowledges
// afterwards survives a kill of the process. Thread-safe (one connection behind a mutex).
// Numbered migrations run when the store opens. A write that finds the disk full throws
// StorageFull and leaves the store as it was.
class Store {
  public:
    // Opens or creates `file` and checks its integrity; throws DamagedStore when the file is there
    // but unusable, std::runtime_error for anything else.
    explicit Store(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    [[nodiscard]] int schemaVersion() const;

    // Users: the token is kept only as its hash.
    void addUser(const std::string& uid, const std::string& tokenHash);
    [[nodiscard]] std::optional<std::string> userForTokenHash(const std::string& tokenHash) const;

    // Documents.
    [[nodiscard]] cloud::DocumentSnapshot document(const cloud::Path& path) const;
    [[nodiscard]] std::vector<cloud::DocumentSnapshot> collection(const cloud::Path& collection) const;
    void putDocument(const cloud::Path& path, const cloud::Fields& fields);
    // True when a document was there.
    bool deleteDocument(const cloud::Path& path);
    // Writes every one of `documents` and sets `marker` in the facts below, in one transaction,
    // unless `marker` is set already (by an earlier start, or another server on this store). True
    // when this call wrote them.
    bool putDocumentsOnce(const std::string& marker,
                          const std::vector<std::pair<cloud::Path, cloud::Fields>>& documents);

    // Objects' metadata. Throws UserGone when the path's first segment is a deleted account.
    void putObject(const ObjectRecord& object);
    // Bytes stored under "uid/".
    [[nodiscard]] std::int64_t storedBytes(const std::string& uid) const;
    [[nodiscard]] std::optional<ObjectRecord> object(const std::string& path) const;
    bool deleteObject(const std::string& path);

    // Analytics.
    void addEvent(const std::string& uid, const std::string& name, const cloud::Value& parameters);
    void setUserProperty(const std::string& uid, const std::string& name, const cloud::Value& value);
    [[nodiscard]] std::int64_t eventCount(const std::string& uid) const;
    [[nodiscard]] cloud::Value userProperty(const std::string& uid, const std::string& name) const;

    // Jobs. The owner is the payload's "uid" (empty when it has none); a deleted owner throws UserGone.
    std::int64_t addJob(const std::string& kind, const cloud::Value& payload, double runAt);
    // Claims the next due job in fair order and marks it running (one more attempt), in one
    // transaction: owners take turns (the one served longest ago first), then the earliest due; an
    // owner that has `maxRunningPerOwner` jobs running already (when above 0) is passed over.
    // nullopt when nothing can be claimed at `now`.
    std::optional<JobRecord> claimNextJob(double now, std::int64_t maxRunningPerOwner = 0);
    // When the earliest pending job is due; nullopt when none is pending.
    [[nodiscard]] std::optional<double> nextJobTime() const;
    // A finished row keeps its kind, state and error, not its payload (ids, prompts).
    void finishJob(std::int64_t id, bool succeeded, const std::string& error);
    // A running job goes back to pending for `runAt`. `countsAsAttempt` false: the run was only a
    // wait (its attempt is given back) and `payload` replaces the job's payload when given.
    void rescheduleJob(std::int64_t id, double runAt, bool countsAsAttempt, const std::string& error,
                       const std::optional<cloud::Value>& payload = std::nullopt);
    // Running jobs of a previous process go back to pending (they did not finish).
    void requeueRunningJobs();
    [[nodiscard]] std::vector<JobRecord> runningJobs() const;
    [[nodiscard]] std::string jobState(std::int64_t id) const;
    // Keeps the newest `keep` finished jobs and deletes older finished ones; answers how many went.
    std::int64_t pruneFinishedJobs(std::int64_t keep);
    // Jobs of these kinds that come before a new one of `owner` in fair order: the running ones,
    // the owner's own pending ones, and of every other owner as many pending ones as take their
    // turn first (at most one more than the owner's own).
    [[nodiscard]] std::int64_t jobsAhead(const std::vector<std::string>& kinds,
                                         const std::string& owner) const;
    // Pending and running jobs of `owner`, of one kind or of any (empty `kind`).
    [[nodiscard]] std::int64_t queuedJobs(const std::string& owner, const std::string& kind = {}) const;
    [[nodiscard]] std::int64_t jobCount() const;

    // A fixed-window counter for limits: counts one hit of `key` in the current window of
    // `windowSeconds` and answers 0 when it is within `limit`, else the seconds until the window ends
    // (the hit is then not counted). Kept in the store, so it holds across restarts.
    double countHit(const std::string& key, double windowSeconds, std::int64_t limit);

    // A quick read that throws when the store cannot be read (for health checks).
    void ping() const;

    // Small facts about the server itself ("port", "origin").
    [[nodiscard]] std::optional<std::string> meta(const std::string& key) const;
    void setMeta(const std::string& key, const std::string& value);

    // Replaces `from` + "/v1/storage/" at the start of every text value of every document by `to` +
    // "/v1/storage/" (the server now answers under another address). Answers how many documents changed.
    std::int64_t rewriteStorageOrigin(const std::string& from, const std::string& to);

    // Everything the store holds for `uid`: documents under its own trees ("userModels/{uid}/...")
    // and every document whose "userId" is `uid`, objects' metadata under "uid/", analytics, pending
    // jobs of it (pending, running and finished rows), and the account. One transaction. The account
    // stays known as deleted (by a hash of its id), so work still running for it cannot store
    // objects afterwards.
    DeletedUserData deleteUser(const std::string& uid, const std::vector<std::string>& ownTrees);
    [[nodiscard]] bool isDeletedUser(const std::string& uid) const;
    [[nodiscard]] bool hasUser(const std::string& uid) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace server
