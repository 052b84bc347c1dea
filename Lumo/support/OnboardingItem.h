#pragma once

#include "Lumo/support/OnboardingAssetType.h"
#include "Lumo/support/OnboardingItemType.h"

#include <string>

namespace lumo {

// One onboarding page; `title` and `desc` are already localised, `asset` names its picture or video.
struct OnboardingItem {
    OnboardingItemType type = OnboardingItemType::first;
    OnboardingAssetType assetType = OnboardingAssetType::image;
    std::string title;
    std::string desc;
    std::string asset;
};

} // namespace lumo
