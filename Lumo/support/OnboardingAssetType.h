#pragma once

namespace lumo {

enum class OnboardingAssetType { image, video };

} // namespace lumo
