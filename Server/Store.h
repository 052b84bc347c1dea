#pragma once

#include "Cloud/DocumentSnapshot.h"
#include "Cloud/Path.h"
#include "Cloud/Value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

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

// lumo.sqlite: users, documents, objects' metadata, analytics and jobs. SQLite in WAL mode; every
// method is one transaction that is committed when it returns, so whatever a caller acknowledges
// afterwards survives a kill of the process. Thread-safe (one connection behind a mutex).
// Numbered migrations run when the store opens.
class Store {
  public:
    // Opens or creates `file`; throws std::runtime_error when it cannot.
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
    bool claimJob(std::int64_t id);
    void finishJob(std::int64_t id, bool succeeded, const std::string& error);
    // Running jobs of a previous process go back to pending (they did not finish).
    void requeueRunningJobs();
    [[nodiscard]] std::string jobState(std::int64_t id) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace server
