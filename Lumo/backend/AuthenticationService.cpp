/*
 * Signs the user in anonymously and passes the result on to the parts that depend on a user. The
 * locale is read from environment variables and sent as user properties before the attribution id
 * is set, the sign-in notification posted and the caller's completion run. A failed sign-in skips
 * all of that and only reports the error.
 */
#include "Lumo/backend/AuthenticationService.h"

#include "Cloud/Client.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/backend/InstallAttribution.h"

#include <cctype>
#include <cstdlib>

namespace lumo {

namespace {

// "en_US.UTF-8@euro" → language "en", region "US".
struct LocaleParts {
    std::string language;
    std::string region;
};

// The first non-empty variable decides alone: with LC_ALL=C and LANG=en_US the result is empty, as
// LANG is not consulted.
LocaleParts currentLocale() {
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* candidate = std::getenv(name);
        if (candidate && *candidate) {
            value = candidate;
            break;
        }
    }
    if (!value) return {};
    std::string text(value);
    // The encoding and modifier go first, so "C.UTF-8" becomes "C" and is caught by the next
    // check.
    if (auto cut = text.find_first_of(".@"); cut != std::string::npos) text.resize(cut);
    if (text == "C" || text == "POSIX") return {};
    LocaleParts parts;
    auto separator = text.find_first_of("_-");
    parts.language = text.substr(0, separator);
    if (separator != std::string::npos) parts.region = text.substr(separator + 1);
    auto letters = [](const std::string& s) {
        for (char c : s)
            if (!std::isalpha(static_cast<unsigned char>(c))) return false;
        return true;
    };
    // Each part is dropped on its own if it holds a non-letter: "es_419" keeps language "es" but
    // yields no region.
    if (!letters(parts.language)) parts.language.clear();
    if (!letters(parts.region)) parts.region.clear();
    return parts;
}

} // namespace

std::string AuthenticationService::currentRegionCode() {
    return currentLocale().region;
}
std::string AuthenticationService::currentLanguageCode() {
    return currentLocale().language;
}

void AuthenticationService::signInAnonymously(std::function<void(cloud::Result<bool>)> completion) {
    auto client = Backend::client();
    // Without a client the completion runs synchronously, before this function returns.
    if (!client) {
        if (completion) completion(cloud::Error::unavailable("no backend client"));
        return;
    }
    // Copied to a local so the callback does not capture this and can outlive the service.
    int systemVersion = systemVersion_;
    client->signInAnonymously([client, systemVersion, completion](cloud::Result<cloud::User> result) {
        if (!result) {
            if (completion) completion(result.error());
            return;
        }
        if (systemVersion >= localePropertiesMinimumVersion) {
            client->setUserProperty("country", currentRegionCode());
            client->setUserProperty("languagePreference", currentLanguageCode());
        }
        client->clearPersistence();
        InstallAttribution::shared().setCustomerUserID(result.value().uid);
        kit::NotificationCenter::defaultCenter().post(didSignIn);
        if (completion) completion(true);
    });
}

} // namespace lumo
