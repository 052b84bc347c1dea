#include "Server/JobQueue.h"

#include "Kit/Foundation/Log.h"
#include "Server/Store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace server {

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Set by runAgainLater during a handler, on the worker that runs it.
thread_local std::optional<std::pair<double, cloud::Value>> again;

} // namespace

JobQueue::JobQueue(Store& store) : store_(store) {}

JobQueue::~JobQueue() {
    stop();
}

void JobQueue::addHandler(const std::string& kind, Handler handler, FailureHandler onFailure) {
    std::lock_guard lock(mutex_);
    handlers_[kind] = std::move(handler);
    if (onFailure)
        failureHandlers_[kind] = std::move(onFailure);
    else
        failureHandlers_.erase(kind);
}

void JobQueue::setRetryPolicy(RetryPolicy policy) {
    std::lock_guard lock(mutex_);
    policy.maxAttempts = std::max(1, policy.maxAttempts);
    policy_ = policy;
}

std::int64_t JobQueue::enqueue(const std::string& kind, const cloud::Value& payload, double delaySeconds) {
    std::int64_t id = store_.addJob(kind, payload, now() + delaySeconds);
    {
        std::lock_guard lock(mutex_);
        ++signals_;
    }
    wake_.notify_all();
    return id;
}

void JobQueue::runAgainLater(double delaySeconds, cloud::Value payload) {
    again.emplace(std::max(0.0, delaySeconds), std::move(payload));
}

void JobQueue::setWorkers(int workers) {
    std::lock_guard lock(mutex_);
    workerCount_ = std::max(1, workers);
}

void JobQueue::setLeaseSeconds(double seconds) {
    std::lock_guard lock(mutex_);
    leaseSeconds_ = std::max(1.0, seconds);
}

void JobQueue::setOwnerGoneHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(mutex_);
    ownerGone_ = std::move(handler);
}

std::string JobQueue::state(std::int64_t id) const {
    return store_.jobState(id);
}

void JobQueue::start() {
    std::lock_guard lock(mutex_);
    if (!workers_.empty()) return;
    stopping_ = false;
    // Jobs that were running when the last process ended were cut off: each gets the wait of a
    // failed attempt before it runs again (its attempt was counted when it started). On a shared
    // store they may be another server's, still working: their leases tell.
    if (!store_.shared()) {
        for (const auto& job : store_.runningJobs()) {
            double delay = std::min(policy_.firstDelaySeconds * std::pow(2.0, std::max(0, job.attempts - 1)),
                                    policy_.maxDelaySeconds);
            store_.rescheduleJob(job.id, now() + delay, true, "cut off: the server stopped while it ran");
        }
    }
    store_.pruneFinishedJobs(keptFinishedJobs);
    for (int i = 0; i < workerCount_; ++i)
        workers_.emplace_back([this] { run(); });
    renewer_ = std::thread([this] { renewLeases(); });
}

void JobQueue::renewLeases() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::duration<double>(leaseSeconds_ / 3), [&] { return stopping_; });
        if (stopping_) break;
        std::vector<std::int64_t> ids;
        for (const auto& [id, count] : running_)
            ids.push_back(id);
        const double until = now() + leaseSeconds_;
        lock.unlock();
        try {
            store_.renewJobLeases(ids, until);
        } catch (const std::exception& e) {
            kit::log(std::string("lumo-server: job leases: ") + e.what());
        }
        lock.lock();
    }
}

void JobQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    std::thread renewer;
    {
        std::lock_guard lock(mutex_);
        renewer.swap(renewer_);
    }
    workers.push_back(std::move(renewer));
    for (auto& worker : workers) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else if (worker.joinable())
            worker.join();
    }
}

double JobQueue::retryDelay(int attempts) const {
    std::lock_guard lock(mutex_);
    double delay = policy_.firstDelaySeconds * std::pow(2.0, std::max(0, attempts - 1));
    return std::min(delay, policy_.maxDelaySeconds);
}

void JobQueue::finish(const JobRecord& job, const std::string& error) {
    store_.finishJob(job.id, error.empty(), error);
    if (!error.empty()) {
        FailureHandler onFailure;
        {
            std::lock_guard lock(mutex_);
            auto found = failureHandlers_.find(job.kind);
            if (found != failureHandlers_.end()) onFailure = found->second;
        }
        if (onFailure) {
            try {
                onFailure(job.payload, error);
            } catch (const std::exception& e) {
                kit::log("lumo-server: failure handler of job " + std::to_string(job.id) + ": " + e.what());
            }
        }
    }
    if (++finishedSincePrune_ % 64 == 0) store_.pruneFinishedJobs(keptFinishedJobs);
}

void JobQueue::run() {
    std::unique_lock lock(mutex_);
    const std::int64_t perOwner = workerCount_ > 1 ? workerCount_ - 1 : 0;
    const double lease = leaseSeconds_;
    while (!stopping_) {
        const std::uint64_t seen = signals_;
        lock.unlock();
        std::optional<JobRecord> job;
        std::optional<double> next;
        try {
            // One transaction: two workers (or, later, two servers) never take the same job.
            // One worker stays free of any one user's work, so another user's job starts at once
            // instead of waiting for a long one to end.
            job = store_.claimNextJob(now(), perOwner, lease);
            if (!job) next = store_.nextJobTime();
        } catch (const std::exception& e) {
            kit::log(std::string("lumo-server: job table: ") + e.what());
            lock.lock();
            wake_.wait_for(lock, std::chrono::seconds(1));
            continue;
        }
        lock.lock();
        if (stopping_) {
            // Claimed but not started: it runs at the next start.
            if (job) {
                lock.unlock();
                try {
                    store_.rescheduleJob(job->id, now(), false, "");
                } catch (const std::exception&) {
                }
                lock.lock();
            }
            break;
        }
        if (!job) {
            // enqueue() notifies; the timeout is only a safety net against a missed wake-up.
            // A due job passed over (its user has enough running) waits for the end of a job,
            // which notifies.
            double wait = next && *next > now() ? std::min(*next - now(), 5.0) : 5.0;
            wake_.wait_for(lock, std::chrono::duration<double>(wait),
                           [&] { return stopping_ || signals_ != seen; });
            continue;
        }
        auto handler = handlers_.find(job->kind);
        Handler run = handler == handlers_.end() ? Handler() : handler->second;
        auto ownerGone = ownerGone_;
        const int maxAttempts = policy_.maxAttempts;
        ++running_[job->id];
        lock.unlock();
        try {
            const int attempt = job->attempts + 1;
            std::string error;
            again.reset();
            if (!run) {
                error = "no handler for job kind " + job->kind;
            } else if (attempt > maxAttempts) {
                // Started that often already: each earlier run was cut off (a crash or a kill).
                error = "gave up after " + std::to_string(maxAttempts) + " attempts";
            } else {
                try {
                    run(job->payload);
                } catch (const UserGone&) {
                    // The account went while the job ran: nothing to retry, nothing to report.
                } catch (const std::exception& e) {
                    error = e.what();
                    if (error.empty()) error = "failed";
                } catch (...) {
                    error = "failed";
                }
            }
            if (!job->owner.empty() && store_.isDeletedUser(job->owner)) {
                // Whatever the job wrote for a deleted account goes the same way as the account.
                if (ownerGone) ownerGone(job->owner);
            } else if (error.empty() && again) {
                store_.rescheduleJob(job->id, now() + again->first, false, "", again->second);
            } else if (!error.empty() && run && attempt < maxAttempts) {
                double delay = retryDelay(attempt);
                kit::log("lumo-server: job " + std::to_string(job->id) + " (" + job->kind +
                         ") failed, trying again in " + std::to_string(static_cast<int>(std::ceil(delay))) +
                         " s: " + error);
                store_.rescheduleJob(job->id, now() + delay, true, error);
            } else {
                if (!error.empty())
                    kit::log("lumo-server: job " + std::to_string(job->id) + " (" + job->kind +
                             "): " + error);
                finish(*job, error);
            }
            again.reset();
        } catch (const std::exception& e) {
            // The table itself failed (a full disk): the job stays as it is and is tried later.
            kit::log(std::string("lumo-server: job table: ") + e.what());
            lock.lock();
            if (--running_[job->id] <= 0) running_.erase(job->id);
            wake_.wait_for(lock, std::chrono::seconds(1));
            continue;
        }
        lock.lock();
        if (--running_[job->id] <= 0) running_.erase(job->id);
        // A job of the same user that was passed over may go now.
        ++signals_;
        wake_.notify_all();
    }
}

} // namespace server
