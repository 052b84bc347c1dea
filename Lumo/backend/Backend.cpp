/*
 * Holds the process's shared client behind a mutex, so it can be read and replaced from different
 * threads.
 */
#include "Lumo/backend/Backend.h"

#include "Cloud/Client.h"

#include <mutex>

namespace lumo {

namespace {
std::mutex clientMutex;
std::shared_ptr<cloud::Client>& clientSlot() {
    static std::shared_ptr<cloud::Client> slot;
    return slot;
}
} // namespace

std::shared_ptr<cloud::Client> Backend::client() {
    // The returned copy shares ownership, so a caller's client survives a later setClient.
    std::lock_guard lock(clientMutex);
    return clientSlot();
}

void Backend::setClient(std::shared_ptr<cloud::Client> client) {
    std::lock_guard lock(clientMutex);
    clientSlot() = std::move(client);
}

std::optional<std::string> Backend::currentUid() {
    auto backend = client();
    if (!backend) return std::nullopt;
    auto user = backend->currentUser();
    // An empty id counts as not signed in.
    if (!user || user->uid.empty()) return std::nullopt;
    return user->uid;
}

} // namespace lumo
