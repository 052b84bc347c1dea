#pragma once

#include "Cloud/Value.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace server {

class Store;
struct JobRecord;

// Background work that outlives the request that asked for it (a training that finishes minutes
// later). Jobs are rows in the store, so a job scheduled before a crash still runs after the
// restart; a job that was running when the process died runs again (handlers must tolerate it:
// the same job may run twice and must leave one result). Several servers may share one store:
// each claims jobs in one transaction and holds a lease on each it runs, which it renews while it
// works; a job whose server died is claimed again by another server once its lease ran out.
// Handlers run on the queue's own workers (several at once, each job on one). Users take turns:
// the next job is the due one of the user served longest ago, so one user's hundred jobs delay
// another's by at most one job per worker.
//
// Nothing runs forever: a job that throws, or is cut off by a crash, runs again after a growing
// wait until it has been started `maxAttempts` times; then it is failed for good and the kind's
// failure handler runs, so whoever waits for the work can be told. Finished rows are pruned, so the
// table stays bounded.
class JobQueue {
  public:
    // Throwing counts as a failed attempt (the message is kept in the table and logged).
    using Handler = std::function<void(const cloud::Value& payload)>;
    // Runs once when a job of the kind has failed for good, with its last error.
    using FailureHandler = std::function<void(const cloud::Value& payload, const std::string& error)>;

    struct RetryPolicy {
        int maxAttempts = 3;
        double firstDelaySeconds = 2;
        double maxDelaySeconds = 60;
    };
    // How many finished rows are kept for a look at what happened.
    static constexpr std::int64_t keptFinishedJobs = 500;

    explicit JobQueue(Store& store);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Register handlers before `start`; a job whose kind has no handler fails.
    void addHandler(const std::string& kind, Handler handler, FailureHandler onFailure = {});
    void setRetryPolicy(RetryPolicy policy);
    // How many jobs run at once (at least 1); before `start`.
    void setWorkers(int workers);
    // A running job is held for this long and its lease renewed every third of it while it runs;
    // a job whose server died is taken up again once its lease ran out. Before `start`.
    void setLeaseSeconds(double seconds);
    // Runs after a job of a user whose account was deleted meanwhile, so what it wrote goes too.
    void setOwnerGoneHandler(std::function<void(const std::string& owner)> handler);
    // Runs `kind` with `payload` after `delaySeconds`; returns the job's id.
    std::int64_t enqueue(const std::string& kind, const cloud::Value& payload, double delaySeconds = 0);
    // From inside a handler: instead of finishing, the same job runs again after `delaySeconds`
    // with `payload` (a wait for something else, not a failure: no attempt is used up). Keeps one
    // row per piece of work however long it waits.
    void runAgainLater(double delaySeconds, cloud::Value payload);
    // "pending", "running", "done", "failed", or "" for an unknown (or pruned) id.
    [[nodiscard]] std::string state(std::int64_t id) const;

    void start();
    // Waits for the running jobs to end; pending jobs stay in the table.
    void stop();

  private:
    void run();
    void finish(const JobRecord& job, const std::string& error);
    [[nodiscard]] double retryDelay(int attempts) const;

    Store& store_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, FailureHandler> failureHandlers_;
    RetryPolicy policy_;
    std::function<void(const std::string&)> ownerGone_;
    bool stopping_ = false;
    // Counts enqueues and job ends, so a worker never sleeps through one that came while it looked.
    std::uint64_t signals_ = 0;
    int workerCount_ = 1;
    std::vector<std::thread> workers_;
    std::atomic<int> finishedSincePrune_{0};
    double leaseSeconds_ = 60;
    // Jobs this process runs now (their leases are renewed), and the thread that renews them.
    std::map<std::int64_t, int> running_;
    std::thread renewer_;
    void renewLeases();
};

} // namespace server
