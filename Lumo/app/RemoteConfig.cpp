/*
 * Fetches the remote configuration through the backend client and copies one flag into a
 * process-wide value, so readers never wait for the network. A failed fetch leaves the previous
 * value in place.
 */
#include "Lumo/app/RemoteConfig.h"

#include "Cloud/Client.h"
#include "Kit/Foundation/Log.h"
#include "Lumo/backend/Backend.h"

#include <atomic>

namespace lumo {

namespace {
// Atomic, so a fetch callback can write it while another thread reads it.
std::atomic<bool> helpGrow{false};
}

bool RemoteConfig::onboardingHelpGrow() {
    return helpGrow.load();
}
void RemoteConfig::setOnboardingHelpGrow(bool value) {
    helpGrow.store(value);
}

void RemoteConfig::fetchRemoteConfig(std::function<void(std::optional<cloud::Error>)> completion) {
    auto client = Backend::client();
    // Without a client nothing is fetched and the completion is not called.
    if (!client) return;
    client->setMinimumFetchInterval(0);
    client->fetchConfig(
        [client, completion](cloud::RemoteConfigFetchStatus status, std::optional<cloud::Error> error) {
            if (error) {
                kit::log("Error when fetching config: " + error->description());
                if (completion) completion(error);
                return;
            }
            if (status != cloud::RemoteConfigFetchStatus::success) return;
            // The flag is read inside the activation callback, through the same client that
            // fetched it, even if the backend has been given another client meanwhile.
            client->activateConfig([client](bool, std::optional<cloud::Error>) {
                kit::log("Config fetched!");
                setOnboardingHelpGrow(client->configBool(onboardingHelpGrowKey));
            });
            if (completion) completion(std::nullopt);
        });
}

} // namespace lumo
