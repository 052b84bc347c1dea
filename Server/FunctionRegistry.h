#pragma once

#include "Cloud/Value.h"
#include "Server/FunctionContext.h"
#include "Server/FunctionError.h"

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

    // Runs `name`; NOT_FOUND when no handler is registered, INTERNAL when the handler throws.
    [[nodiscard]] FunctionResult call(const std::string& name, const std::string& uid,
                                      const cloud::Value& data, FunctionContext& context) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
};

} // namespace server
