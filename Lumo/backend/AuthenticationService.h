#pragma once

#include "Lumo/backend/AuthenticationServiceProtocol.h"

#include <string>

namespace lumo {

// Signs in anonymously through the process's backend client, then records the locale as analytics
// user properties, clears the client's local persistence and hands the user id to install
// attribution. Holds no state beyond the system version it was told.
class AuthenticationService : public AuthenticationServiceProtocol {
  public:
    // The desktop platform reports itself as a current system, so the locale properties are set.
    static constexpr int platformSystemVersion = 17;
    // The locale properties exist from this system version on.
    static constexpr int localePropertiesMinimumVersion = 16;
    // Posted (no object) on the main queue once a new anonymous sign-in has completed: what had to
    // wait for a user (the push token, the message inbox) can go ahead.
    static constexpr const char* didSignIn = "LumoUserDidSignIn";

    explicit AuthenticationService(int systemVersion = platformSystemVersion)
        : systemVersion_(systemVersion) {}

    void signInAnonymously(std::function<void(cloud::Result<bool>)> completion) override;

    // The current locale's region ("US") and language ("en") from the environment
    // (LC_ALL, LC_MESSAGES, LANG); empty for the C locale or when unset.
    [[nodiscard]] static std::string currentRegionCode();
    [[nodiscard]] static std::string currentLanguageCode();

  private:
    int systemVersion_;
};

} // namespace lumo
