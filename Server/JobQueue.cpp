#include "Server/JobQueue.h"

#include "Kit/Foundation/Log.h"
#include "Server/Store.h"

#include <chrono>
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

void JobQueue::addHandler(const std::string& kind, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[kind] = std::move(handler);
}

std::int64_t JobQueue::enqueue(const std::string& kind, const cloud::Value& payload, double delaySeconds) {
    std::int64_t id = store_.addJob(kind, payload, now() + delaySeconds);
    wake_.notify_all();
    return id;
}

std::string JobQueue::state(std::int64_t id) const {
    return store_.jobState(id);
}

void JobQueue::start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    stopping_ = false;
    store_.requeueRunningJobs();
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
        lock.unlock();
        if (store_.claimJob(job->id)) {
            std::string error;
            if (!run) {
                error = "no handler for job kind " + job->kind;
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
            if (!error.empty())
                kit::log("lumo-server: job " + std::to_string(job->id) + " (" + job->kind + "): " + error);
            store_.finishJob(job->id, error.empty(), error);
        }
        lock.lock();
    }
}

} // namespace server
