/*
 * Reads the app's settings from a JSON file over built-in defaults and keeps one shared copy. The
 * first call to current loads it under the lock, and reload replaces it.
 */
#include "Lumo/app/AppConfiguration.h"

#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

namespace lumo {

namespace {

std::mutex configurationMutex;
std::optional<AppConfiguration>& currentSlot() {
    static std::optional<AppConfiguration> slot;
    return slot;
}

void read(const nlohmann::json& json, const char* key, std::string& into) {
    auto it = json.find(key);
    // A missing, empty or non-string value leaves the default in place, so one bad entry does not
    // affect the others.
    if (it != json.end() && it->is_string() && !it->get<std::string>().empty()) into = it->get<std::string>();
}

} // namespace

AppConfiguration AppConfiguration::load(const std::filesystem::path& file) {
    AppConfiguration configuration;
    std::ifstream in(file);
    if (!in) return configuration;
    // With exceptions switched off, broken JSON yields a discarded value, which is not an object
    // and so takes the same exit as a top-level array.
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (!json.is_object()) {
        kit::log("Ignoring unreadable " + file.string());
        return configuration;
    }
    read(json, "attributionDeveloperKey", configuration.attributionDeveloperKey);
    read(json, "storeIdentifier", configuration.storeIdentifier);
    read(json, "storePageURL", configuration.storePageURL);
    read(json, "supportMail", configuration.supportMail);
    read(json, "privacyPolicyURL", configuration.privacyPolicyURL);
    read(json, "termsOfUseURL", configuration.termsOfUseURL);
    std::string webhook;
    read(json, "videoWebhookURL", webhook);
    if (!webhook.empty()) configuration.videoWebhookURL = webhook;
    return configuration;
}

const AppConfiguration& AppConfiguration::current() {
    std::lock_guard lock(configurationMutex);
    auto& slot = currentSlot();
    if (!slot) slot = load(kit::Paths::dataDirectory() / fileName);
    return *slot;
}

void AppConfiguration::reload() {
    std::lock_guard lock(configurationMutex);
    // The new values go into the same slot, so a reference obtained earlier from current shows
    // them too.
    currentSlot() = load(kit::Paths::dataDirectory() / fileName);
}

} // namespace lumo
