#pragma once

#include <optional>
#include <string>

namespace cloud {

// Told each time push messaging has a registration token (the first one and every new one).
class MessagingDelegate {
  public:
    virtual ~MessagingDelegate() = default;
    // An absent token is possible; receivers store it as the empty text.
    virtual void messagingDidReceiveRegistrationToken(const std::optional<std::string>& token) = 0;
};

} // namespace cloud
