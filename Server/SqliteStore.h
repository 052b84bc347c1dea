/*
 * Puts the Store interface on SQLite while keeping the database handle out of sight: callers hold
 * a Store, and what touches SQLite sits behind impl_. The base defaults for watchChanges,
 * stopWatching and shared() are left in place, so this store sends no change feed and reports that
 * one server uses it. That is why requeueRunningJobs is usable here at start, before jobs are
 * claimed. After that, jobs go through claimNextJob, renewJobLeases and then finishJob or
 * rescheduleJob.
 */
#pragma once

#include "Server/Store.h"

#include <filesystem>
#include <memory>

namespace server {

// The store of a single server: one SQLite file (lumo.sqlite) in WAL mode, one connection behind a
// mutex. Numbered migrations run when it opens.
class SqliteStore final : public Store {
  public:
    // Opens or creates `file` and checks its integrity; throws DamagedStore when the file is there
    // but unusable, std::runtime_error for anything else.
    explicit SqliteStore(const std::filesystem::path& file);
    // Declared here and defined where Impl is complete, because unique_ptr cannot delete an
    // incomplete type.
    ~SqliteStore() override;

    [[nodiscard]] std::string description() const override;
    [[nodiscard]] int schemaVersion() const override;

    void addUser(const std::string& uid, const std::string& tokenHash) override;
    [[nodiscard]] std::optional<std::string> userForTokenHash(const std::string& tokenHash) const override;

    [[nodiscard]] cloud::DocumentSnapshot document(const cloud::Path& path) const override;
    [[nodiscard]] std::vector<cloud::DocumentSnapshot>
    collection(const cloud::Path& collection) const override;
    void putDocument(const cloud::Path& path, const cloud::Fields& fields) override;
    bool deleteDocument(const cloud::Path& path) override;
    DocumentDecision::Kind changeDocument(
        const cloud::Path& path,
        const std::function<DocumentDecision(const cloud::DocumentSnapshot& before)>& decide) override;
    // The marker is kept among the same facts that meta and setMeta use, so its name must differ
    // from the keys used there.
    bool putDocumentsOnce(const std::string& marker,
                          const std::vector<std::pair<cloud::Path, cloud::Fields>>& documents) override;

    void putObject(const ObjectRecord& object) override;
    [[nodiscard]] std::int64_t storedBytes(const std::string& uid) const override;
    [[nodiscard]] std::optional<ObjectRecord> object(const std::string& path) const override;
    bool deleteObject(const std::string& path) override;

    void addEvent(const std::string& uid, const std::string& name, const cloud::Value& parameters) override;
    void setUserProperty(const std::string& uid, const std::string& name, const cloud::Value& value) override;
    [[nodiscard]] std::int64_t eventCount(const std::string& uid) const override;
    [[nodiscard]] cloud::Value userProperty(const std::string& uid, const std::string& name) const override;

    std::int64_t addJob(const std::string& kind, const cloud::Value& payload, double runAt) override;
    std::optional<JobRecord> claimNextJob(double now, std::int64_t maxRunningPerOwner,
                                          double leaseSeconds) override;
    // `until` is a point in time, while claimNextJob takes a duration: a claim at 1000 with
    // leaseSeconds 60 lasts to 1060, and renewing it at 1030 for another 60 means passing 1090.
    void renewJobLeases(const std::vector<std::int64_t>& ids, double until) override;
    [[nodiscard]] std::optional<double> nextJobTime() const override;
    void finishJob(std::int64_t id, bool succeeded, const std::string& error) override;
    // The default for `payload` repeats the one in Store, since default arguments follow the
    // static type of the call and not the override.
    void rescheduleJob(std::int64_t id, double runAt, bool countsAsAttempt, const std::string& error,
                       const std::optional<cloud::Value>& payload = std::nullopt) override;
    // Call before this process claims anything, or its own running jobs would go back to pending
    // and could run twice.
    void requeueRunningJobs() override;
    [[nodiscard]] std::vector<JobRecord> runningJobs() const override;
    [[nodiscard]] std::string jobState(std::int64_t id) const override;
    std::int64_t pruneFinishedJobs(std::int64_t keep) override;
    // With one pending job of the owner's own, another owner with five pending adds at most two to
    // the count.
    [[nodiscard]] std::int64_t jobsAhead(const std::vector<std::string>& kinds,
                                         const std::string& owner) const override;
    [[nodiscard]] std::int64_t queuedJobs(const std::string& owner,
                                          const std::string& kind = {}) const override;
    [[nodiscard]] std::int64_t jobCount() const override;

    double countHit(const std::string& key, double windowSeconds, std::int64_t limit) override;
    void ping() const override;
    [[nodiscard]] std::optional<std::string> meta(const std::string& key) const override;
    void setMeta(const std::string& key, const std::string& value) override;
    std::int64_t rewriteStorageOrigin(const std::string& from, const std::string& to) override;
    // The caller needs the returned lists, because the rows can no longer be looked up once they
    // are deleted.
    DeletedUserData deleteUser(const std::string& uid, const std::vector<std::string>& ownTrees) override;
    [[nodiscard]] bool isDeletedUser(const std::string& uid) const override;
    [[nodiscard]] bool hasUser(const std::string& uid) const override;

  private:
    // A const method can still use the connection through impl_, because a const unique_ptr does
    // not make what it points to const.
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::filesystem::path file_;
};

} // namespace server
