#pragma once

#include "Cloud/DocumentSnapshot.h"
#include "Cloud/Path.h"
#include "Cloud/Value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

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

// What a conditional write decides on the state it read (see Store::changeDocument).
struct DocumentDecision {
    enum class Kind { keep, put, remove };
    Kind kind = Kind::keep;
    cloud::Fields fields; // for put
};

// Changes that other servers sharing the store made (see Store::watchChanges).
struct ChangeFeed {
    // A document changed: read it again. Comes in commit order per document.
    std::function<void(const cloud::Path& document)> changed;
    // Notifications may have been missed (the listening connection dropped and came back): every
    // target a listener watches must be read again.
    std::function<void()> resync;
};

// Where the server keeps its data: users, documents, objects' metadata, analytics, jobs, limit
// counters and facts about itself. Every method is one transaction that is committed when it
// returns, so whatever a caller acknowledges afterwards survives a kill of the process. Thread-safe.
// Two implementations: one SQLite file for a single server (the default, and the app's embedded
// server), and PostgreSQL, shared by several servers (then nothing may be held in a process:
// conditional writes, job claims and counters are transactions in the database). A write that finds
// no room throws StorageFull and leaves the store as it was.
class Store {
  public:
    virtual ~Store() = default;
    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // For logs and health checks: what the store is, with no credential in it.
    [[nodiscard]] virtual std::string description() const = 0;
    [[nodiscard]] virtual int schemaVersion() const = 0;

    // Users: the token is kept only as its hash.
    virtual void addUser(const std::string& uid, const std::string& tokenHash) = 0;
    [[nodiscard]] virtual std::optional<std::string> userForTokenHash(const std::string& tokenHash) const = 0;

    // Documents.
    [[nodiscard]] virtual cloud::DocumentSnapshot document(const cloud::Path& path) const = 0;
    [[nodiscard]] virtual std::vector<cloud::DocumentSnapshot>
    collection(const cloud::Path& collection) const = 0;
    virtual void putDocument(const cloud::Path& path, const cloud::Fields& fields) = 0;
    // True when a document was there.
    virtual bool deleteDocument(const cloud::Path& path) = 0;
    // A conditional write in one transaction: reads the document, hands it to `decide`, and writes
    // what it decides; two writers of one document (on any server) take turns, so neither loses the
    // other's change. `decide` may run more than once (when the store retries a conflict) and must
    // not have other effects. Answers what was decided.
    virtual DocumentDecision::Kind
    changeDocument(const cloud::Path& path,
                   const std::function<DocumentDecision(const cloud::DocumentSnapshot& before)>& decide) = 0;
    // Writes every one of `documents` and sets `marker` in the facts below, in one transaction,
    // unless `marker` is set already (by an earlier start, or another server on this store). True
    // when this call wrote them.
    virtual bool putDocumentsOnce(const std::string& marker,
                                  const std::vector<std::pair<cloud::Path, cloud::Fields>>& documents) = 0;
    // Starts telling `feed` about document changes other servers make (nothing for a store only one
    // server uses). Driven from `io`; call once, before the server answers.
    virtual void watchChanges(boost::asio::io_context& io, ChangeFeed feed) {
        (void)io;
        (void)feed;
    }
    // Stops watching (before the io_context goes).
    virtual void stopWatching() {}

    // Objects' metadata. Throws UserGone when the path's first segment is a deleted account.
    virtual void putObject(const ObjectRecord& object) = 0;
    // Bytes stored under "uid/".
    [[nodiscard]] virtual std::int64_t storedBytes(const std::string& uid) const = 0;
    [[nodiscard]] virtual std::optional<ObjectRecord> object(const std::string& path) const = 0;
    virtual bool deleteObject(const std::string& path) = 0;

    // Analytics.
    virtual void addEvent(const std::string& uid, const std::string& name,
                          const cloud::Value& parameters) = 0;
    virtual void setUserProperty(const std::string& uid, const std::string& name,
                                 const cloud::Value& value) = 0;
    [[nodiscard]] virtual std::int64_t eventCount(const std::string& uid) const = 0;
    [[nodiscard]] virtual cloud::Value userProperty(const std::string& uid,
                                                    const std::string& name) const = 0;

    // Jobs. The owner is the payload's "uid" (empty when it has none); a deleted owner throws UserGone.
    virtual std::int64_t addJob(const std::string& kind, const cloud::Value& payload, double runAt) = 0;
    // Claims the next due job in fair order and marks it running (one more attempt) with a lease
    // until `now + leaseSeconds`, in one transaction: owners take turns (the one served longest ago
    // first), then the earliest due; an owner that has `maxRunningPerOwner` jobs running already
    // (when above 0) is passed over. A running job whose lease ran out (its server died) is due
    // again. nullopt when nothing can be claimed at `now`.
    virtual std::optional<JobRecord> claimNextJob(double now, std::int64_t maxRunningPerOwner,
                                                  double leaseSeconds) = 0;
    // Extends the leases of these running jobs to `until` (their server is still working on them).
    virtual void renewJobLeases(const std::vector<std::int64_t>& ids, double until) = 0;
    // When the earliest pending job is due; nullopt when none is pending.
    [[nodiscard]] virtual std::optional<double> nextJobTime() const = 0;
    // A finished row keeps its kind, state and error, not its payload (ids, prompts).
    virtual void finishJob(std::int64_t id, bool succeeded, const std::string& error) = 0;
    // A running job goes back to pending for `runAt`. `countsAsAttempt` false: the run was only a
    // wait (its attempt is given back) and `payload` replaces the job's payload when given.
    virtual void rescheduleJob(std::int64_t id, double runAt, bool countsAsAttempt, const std::string& error,
                               const std::optional<cloud::Value>& payload = std::nullopt) = 0;
    // Running jobs of a previous process go back to pending (they did not finish). Only for a store
    // one server uses: with several, leases tell which jobs lost their server.
    virtual void requeueRunningJobs() = 0;
    [[nodiscard]] virtual std::vector<JobRecord> runningJobs() const = 0;
    [[nodiscard]] virtual std::string jobState(std::int64_t id) const = 0;
    // Keeps the newest `keep` finished jobs and deletes older finished ones; answers how many went.
    virtual std::int64_t pruneFinishedJobs(std::int64_t keep) = 0;
    // Jobs of these kinds that come before a new one of `owner` in fair order: the running ones,
    // the owner's own pending ones, and of every other owner as many pending ones as take their
    // turn first (at most one more than the owner's own).
    [[nodiscard]] virtual std::int64_t jobsAhead(const std::vector<std::string>& kinds,
                                                 const std::string& owner) const = 0;
    // Pending and running jobs of `owner`, of one kind or of any (empty `kind`).
    [[nodiscard]] virtual std::int64_t queuedJobs(const std::string& owner,
                                                  const std::string& kind = {}) const = 0;
    [[nodiscard]] virtual std::int64_t jobCount() const = 0;
    // Whether several servers share this store (then running jobs are told apart by leases).
    [[nodiscard]] virtual bool shared() const { return false; }

    // A fixed-window counter for limits: counts one hit of `key` in the current window of
    // `windowSeconds` and answers 0 when it is within `limit`, else the seconds until the window ends
    // (the hit is then not counted). Kept in the store, so it holds across restarts.
    virtual double countHit(const std::string& key, double windowSeconds, std::int64_t limit) = 0;

    // A quick read that throws when the store cannot be read (for health checks).
    virtual void ping() const = 0;

    // Small facts about the server itself ("port", "origin").
    [[nodiscard]] virtual std::optional<std::string> meta(const std::string& key) const = 0;
    virtual void setMeta(const std::string& key, const std::string& value) = 0;

    // Replaces `from` + "/v1/storage/" at the start of every text value of every document by `to` +
    // "/v1/storage/" (the server now answers under another address). Answers how many documents changed.
    virtual std::int64_t rewriteStorageOrigin(const std::string& from, const std::string& to) = 0;

    // Everything the store holds for `uid`: documents under its own trees ("userModels/{uid}/...")
    // and every document whose "userId" is `uid`, objects' metadata under "uid/", analytics, pending
    // jobs of it (pending, running and finished rows), and the account. One transaction. The account
    // stays known as deleted (by a hash of its id), so work still running for it cannot store
    // objects afterwards.
    virtual DeletedUserData deleteUser(const std::string& uid, const std::vector<std::string>& ownTrees) = 0;
    [[nodiscard]] virtual bool isDeletedUser(const std::string& uid) const = 0;
    [[nodiscard]] virtual bool hasUser(const std::string& uid) const = 0;
};

} // namespace server
