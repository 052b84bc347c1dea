#pragma once

#include <memory>
#include <optional>
#include <string>

namespace cloud {
class Client;
}

namespace lumo {

// The process's one backend client, set once at start (the shell's HttpCloud, a test's MemoryCloud).
// Everything that talks to the backend reads it here at the moment it runs.
class Backend {
  public:
    [[nodiscard]] static std::shared_ptr<cloud::Client> client();
    static void setClient(std::shared_ptr<cloud::Client> client);
    // The signed-in user's id; none without a client or a user.
    [[nodiscard]] static std::optional<std::string> currentUid();
};

} // namespace lumo
