#pragma once

#include "Cloud/Value.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace server {

class Store;
struct JobRecord;

// Background work that outlives the request that asked for it (a training that finishes minutes
// later). Jobs are rows in the store, so a job scheduled before a crash still runs after the
// restart; a job that was running when the process died runs again (handlers must tolerate it).
// Handlers run one at a time on the queue's own thread.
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
    // Runs `kind` with `payload` after `delaySeconds`; returns the job's id.
    std::int64_t enqueue(const std::string& kind, const cloud::Value& payload, double delaySeconds = 0);
    // From inside a handler: instead of finishing, the same job runs again after `delaySeconds`
    // with `payload` (a wait for something else, not a failure: no attempt is used up). Keeps one
    // row per piece of work however long it waits.
    void runAgainLater(double delaySeconds, cloud::Value payload);
    // "pending", "running", "done", "failed", or "" for an unknown (or pruned) id.
    [[nodiscard]] std::string state(std::int64_t id) const;

    void start();
    // Waits for the running job to end; pending jobs stay in the table.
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
    bool stopping_ = false;
    std::thread thread_;
    // Set by runAgainLater during a handler (job thread only).
    std::optional<std::pair<double, cloud::Value>> again_;
    int finishedSincePrune_ = 0;
};

} // namespace server
