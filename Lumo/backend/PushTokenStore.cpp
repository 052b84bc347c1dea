/*
 * Writes the signed-in user's push token to the backend; without a client or a user it returns
 * silently.
 */
#include "Lumo/backend/PushTokenStore.h"

#include "Cloud/Client.h"
#include "Lumo/backend/Backend.h"

namespace lumo {

void PushTokenStore::store(const std::optional<std::string>& token) {
    auto client = Backend::client();
    auto uid = Backend::currentUid();
    if (!client || !uid) return;
    client->setDocument("fcmTokens/" + *uid, {{"fcmToken", token.value_or("")}});
}

} // namespace lumo
