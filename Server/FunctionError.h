#pragma once

#include <string>

namespace server {

// What a callable answers instead of a result. `status` is one of the status names of the API
// ("INVALID_ARGUMENT", "NOT_FOUND", "INTERNAL", ...); the HTTP status follows from it.
struct FunctionError {
    std::string status = "INTERNAL";
    std::string message;

    static FunctionError invalidArgument(std::string message) {
        return {"INVALID_ARGUMENT", std::move(message)};
    }
    static FunctionError failedPrecondition(std::string message) {
        return {"FAILED_PRECONDITION", std::move(message)};
    }
    static FunctionError notFound(std::string message) { return {"NOT_FOUND", std::move(message)}; }
    static FunctionError permissionDenied(std::string message) {
        return {"PERMISSION_DENIED", std::move(message)};
    }
    static FunctionError internal(std::string message) { return {"INTERNAL", std::move(message)}; }
    static FunctionError unavailable(std::string message) { return {"UNAVAILABLE", std::move(message)}; }

    // 400, 404, 500, ...; unknown names count as INTERNAL (500).
    [[nodiscard]] static int httpStatus(const std::string& status);
};

} // namespace server
