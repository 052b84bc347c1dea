#pragma once

#include <optional>
#include <string>

namespace server {

class Store;

struct SignIn {
    std::string uid;
    std::string token;
};

// Anonymous accounts: a random uid and a random bearer token (256 bits); only the token's
// SHA-256 is stored, and lookups compare hashes in constant time.
class Accounts {
  public:
    explicit Accounts(Store& store) : store_(store) {}

    SignIn signInAnonymously();
    // The uid the token belongs to.
    [[nodiscard]] std::optional<std::string> authenticate(const std::string& token) const;

  private:
    Store& store_;
};

} // namespace server
