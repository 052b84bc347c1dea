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
    wake_.notify_all();
    return id;
}

void JobQueue::runAgainLater(double delaySeconds, cloud::Value payload) {
    again_.emplace(std::max(0.0, delaySeconds), std::move(payload));
}

std::string JobQueue::state(std::int64_t id) const {
    return store_.jobState(id);
}

void JobQueue::start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    stopping_ = false;
    // Jobs that were running when the last process ended were cut off: each gets the wait of a
    // failed attempt before it runs again (its attempt was counted when it started).
    for (const auto& job : store_.runningJobs()) {
        double delay = std::min(policy_.firstDelaySeconds * std::pow(2.0, std::max(0, job.attempts - 1)),
                                policy_.maxDelaySeconds);
        store_.rescheduleJob(job.id, now() + delay, true, "cut off: the server stopped while it ran");
    }
    store_.pruneFinishedJobs(keptFinishedJobs);
    thread_ = std::thread([this] { run(); });
}

void JobQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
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
    if (++finishedSincePrune_ >= 64) {
        finishedSincePrune_ = 0;
        store_.pruneFinishedJobs(keptFinishedJobs);
    }
}

void JobQueue::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        std::optional<JobRecord> job;
        try {
            job = store_.nextPendingJob();
        } catch (const std::exception& e) {
            kit::log(std::string("lumo-server: job table: ") + e.what());
        }
        lock.lock();
        if (stopping_) break;
        if (!job) {
            // enqueue() notifies; the timeout is only a safety net against a missed wake-up.
            wake_.wait_for(lock, std::chrono::seconds(5));
            continue;
        }
        double wait = job->runAt - now();
        if (wait > 0) {
            wake_.wait_for(lock, std::chrono::duration<double>(std::min(wait, 5.0)));
            continue;
        }
        auto handler = handlers_.find(job->kind);
        Handler run = handler == handlers_.end() ? Handler() : handler->second;
        const int maxAttempts = policy_.maxAttempts;
        lock.unlock();
        try {
            if (store_.claimJob(job->id)) {
                const int attempt = job->attempts + 1;
                std::string error;
                again_.reset();
                if (!run) {
                    error = "no handler for job kind " + job->kind;
                } else if (attempt > maxAttempts) {
                    // Started that often already: each earlier run was cut off (a crash or a kill).
                    error = "gave up after " + std::to_string(maxAttempts) + " attempts";
                } else {
                    try {
                        run(job->payload);
                    } catch (const std::exception& e) {
                        error = e.what();
                        if (error.empty()) error = "failed";
                    } catch (...) {
                        error = "failed";
                    }
                }
                if (error.empty() && again_) {
                    store_.rescheduleJob(job->id, now() + again_->first, false, "", again_->second);
                } else if (!error.empty() && run && attempt < maxAttempts) {
                    double delay = retryDelay(attempt);
                    kit::log("lumo-server: job " + std::to_string(job->id) + " (" + job->kind +
                             ") failed, trying again in " +
                             std::to_string(static_cast<int>(std::ceil(delay))) + " s: " + error);
                    store_.rescheduleJob(job->id, now() + delay, true, error);
                } else {
                    if (!error.empty())
                        kit::log("lumo-server: job " + std::to_string(job->id) + " (" + job->kind +
                                 "): " + error);
                    finish(*job, error);
                }
                again_.reset();
            }
        } catch (const std::exception& e) {
            // The table itself failed (a full disk): the job stays as it is and is tried later.
            kit::log(std::string("lumo-server: job table: ") + e.what());
            lock.lock();
            wake_.wait_for(lock, std::chrono::seconds(1));
            continue;
        }
        lock.lock();
    }
}

} // namespace server
