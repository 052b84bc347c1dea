#pragma once

#include "Cloud/Value.h"
#include "Server/FunctionContext.h"
#include "Server/FunctionError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace server {

// A callable's answer: the result data, or an error for the caller.
using FunctionResult = std::variant<cloud::Value, FunctionError>;

// The callables behind POST /v1/functions/{name}. Handlers run on a worker pool, never on the
// network threads, so they may block (render, download); an exception becomes INTERNAL.
class FunctionRegistry {
  public:
    // uid: the signed-in caller; data: the request's "data" (null when absent).
    using Handler = std::function<FunctionResult(const std::string& uid, const cloud::Value& data,
                                                 FunctionContext& context)>;

    // Adds or replaces the handler for `name`.
    void add(const std::string& name, Handler handler);
    [[nodiscard]] bool contains(const std::string& name) const;
    [[nodiscard]] std::vector<std::string> names() const;

    // Runs `name`; NOT_FOUND when no handler is registered, INTERNAL when the handler throws
    // (UNAVAILABLE when the disk was full).
    [[nodiscard]] FunctionResult call(const std::string& name, const std::string& uid,
                                      const cloud::Value& data, FunctionContext& context) const;

    // Queue positions. A call counts from the moment it is accepted until its answer is made.
    void beginCall(const std::string& name);
    void endCall(const std::string& name);
    [[nodiscard]] std::int64_t inFlight(const std::string& name) const;
    // The background jobs a new call of `name` waits behind besides the calls in flight (the job
    // kinds that share the job queue's one thread with the work this callable queues).
    void countJobsAs(const std::string& name, std::vector<std::string> jobKinds);
    [[nodiscard]] std::vector<std::string> jobKindsOf(const std::string& name) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, std::int64_t> inFlight_;
    std::map<std::string, std::vector<std::string>> jobKinds_;
};

} // namespace server
