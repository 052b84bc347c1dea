#pragma once

#include "Cloud/Result.h"

#include <functional>

namespace lumo {

// Anonymous sign-in, behind an interface so the launch can be driven with a stand-in.
class AuthenticationServiceProtocol {
  public:
    virtual ~AuthenticationServiceProtocol() = default;
    // Completes with true on success, or with the client's error.
    virtual void signInAnonymously(std::function<void(cloud::Result<bool>)> completion) = 0;
};

} // namespace lumo
