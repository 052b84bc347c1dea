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

// Metadata of one stored object; the bytes live in a file under objects/.
struct ObjectRecord {
    std::string path;
    std::string contentType;
    std::int64_t size = 0;
    std::string downloadToken;
};

// One row of the background job table.
struct JobRecord {
    std::int64_t id = 0;
    std::string kind;
    cloud::Value payload;
    double runAt = 0; // seconds since the epoch
    int attempts = 0;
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

    // Objects' metadata.
    void putObject(const ObjectRecord& object);
    [[nodiscard]] std::optional<ObjectRecord> object(const std::string& path) const;
    bool deleteObject(const std::string& path);

    // Analytics.
    void addEvent(const std::string& uid, const std::string& name, const cloud::Value& parameters);
    void setUserProperty(const std::string& uid, const std::string& name, const cloud::Value& value);
    [[nodiscard]] std::int64_t eventCount(const std::string& uid) const;
    [[nodiscard]] cloud::Value userProperty(const std::string& uid, const std::string& name) const;

    // Jobs.
    std::int64_t addJob(const std::string& kind, const cloud::Value& payload, double runAt);
    // The pending job due first (not yet claimed); nullopt when none is pending.
    [[nodiscard]] std::optional<JobRecord> nextPendingJob() const;
    // Marks the job running and counts one more attempt; false when it was not pending.
    bool claimJob(std::int64_t id);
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
    // Running jobs of these kinds and pending ones already due.
    [[nodiscard]] std::int64_t dueJobCount(const std::vector<std::string>& kinds) const;
    [[nodiscard]] std::int64_t jobCount() const;

    // Small facts about the server itself ("port", "origin").
    [[nodiscard]] std::optional<std::string> meta(const std::string& key) const;
    void setMeta(const std::string& key, const std::string& value);

    // Replaces `from` + "/v1/storage/" at the start of every text value of every document by `to` +
    // "/v1/storage/" (the server now answers under another address). Answers how many documents changed.
    std::int64_t rewriteStorageOrigin(const std::string& from, const std::string& to);

    // Everything the store holds for `uid`: documents under its own trees ("userModels/{uid}/...")
    // and every document whose "userId" is `uid`, objects' metadata under "uid/", analytics, pending
    // jobs whose payload names it, and the account. One transaction.
    DeletedUserData deleteUser(const std::string& uid, const std::vector<std::string>& ownTrees);
    [[nodiscard]] bool hasUser(const std::string& uid) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace server
