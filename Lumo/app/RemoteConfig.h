#pragma once

#include "Cloud/Error.h"

#include <functional>
#include <optional>

namespace lumo {

// The remote configuration: one flag, "onboarding_help_grow", kept process-wide after each
// successful fetch and read by onboarding when it builds its pages.
class RemoteConfig {
  public:
    static constexpr const char* onboardingHelpGrowKey = "onboarding_help_grow";

    // Fetches (no minimum interval) and activates. The completion hears a fetch error, or success
    // once the fetched values are activated; a throttled or not-fetched status reports nothing.
    static void fetchRemoteConfig(std::function<void(std::optional<cloud::Error>)> completion);

    // False until a fetch has succeeded, and when the key is absent.
    [[nodiscard]] static bool onboardingHelpGrow();
    static void setOnboardingHelpGrow(bool value);
};

} // namespace lumo
