#pragma once

#include <string>

namespace cloud {

// A failed operation: a code from a small fixed set and a message for the log.
struct Error {
    std::string code; // "invalid-argument", "permission-denied", "not-found", "failed-precondition",
                      // "unauthenticated", "unavailable", "internal", "resource-exhausted", ...
    std::string message;

    // "code: message", what callers write after their log prefix.
    [[nodiscard]] std::string description() const { return message.empty() ? code : code + ": " + message; }

    static Error invalidArgument(std::string m) { return {"invalid-argument", std::move(m)}; }
    static Error permissionDenied(std::string m) { return {"permission-denied", std::move(m)}; }
    static Error notFound(std::string m) { return {"not-found", std::move(m)}; }
    static Error failedPrecondition(std::string m) { return {"failed-precondition", std::move(m)}; }
    static Error unauthenticated(std::string m) { return {"unauthenticated", std::move(m)}; }
    static Error unavailable(std::string m) { return {"unavailable", std::move(m)}; }
    static Error internal(std::string m) { return {"internal", std::move(m)}; }

    friend bool operator==(const Error&, const Error&) = default;
};

} // namespace cloud
