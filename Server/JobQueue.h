#pragma once

#include "Cloud/Value.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace server {

class Store;

// Background work that outlives the request that asked for it (a training that finishes minutes
// later). Jobs are rows in the store, so a job scheduled before a crash still runs after the
// restart; a job that was running when the process died runs again (handlers must tolerate it).
// Handlers run one at a time on the queue's own thread.
class JobQueue {
  public:
    // Throwing marks the job failed (the message is kept in the table and logged).
    using Handler = std::function<void(const cloud::Value& payload)>;

    explicit JobQueue(Store& store);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Register handlers before `start`; a job whose kind has no handler fails.
    void addHandler(const std::string& kind, Handler handler);
    // Runs `kind` with `payload` after `delaySeconds`; returns the job's id.
    std::int64_t enqueue(const std::string& kind, const cloud::Value& payload, double delaySeconds = 0);
    // "pending", "running", "done", "failed", or "" for an unknown id.
    [[nodiscard]] std::string state(std::int64_t id) const;

    void start();
    // Waits for the running job to end; pending jobs stay in the table.
    void stop();

  private:
    void run();

    Store& store_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, Handler> handlers_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace server
