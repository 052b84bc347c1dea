#pragma once

#include <optional>
#include <string>

namespace lumo {

// Keeps the user's push-messaging token in "fcmTokens/{uid}", from where the backend sends pushes.
struct PushTokenStore {
    // Replaces the document with {"fcmToken": token}; an absent token is stored as "".
    // Without a signed-in user nothing is written.
    static void store(const std::optional<std::string>& token);
};

} // namespace lumo
