#pragma once

#include <array>
#include <string_view>

namespace lumo {

// Every screen that code opens: the layout it lives in and its scene identifier.
struct ScreenName {
    std::string_view layout;
    std::string_view scene;
};

namespace Screens {
inline constexpr ScreenName onboarding{"Onboarding", "OnboardingViewController"};
inline constexpr ScreenName headshot{"Headshot", "HeadshotViewController"};
inline constexpr ScreenName headshotType{"HeadshotType", "HeadshotTypeViewController"};
inline constexpr ScreenName headshotSelect{"HeadshotSelect", "HeadshotSelectViewController"};
inline constexpr ScreenName importing{"Importing", "ImportingViewController"};
inline constexpr ScreenName selectGender{"SelectGender", "SelectGenderViewController"};
inline constexpr ScreenName pickCategory{"PickCategory", "PickCategoryViewController"};
inline constexpr ScreenName useThisModel{"UseThisModel", "UseThisModelViewController"};
inline constexpr ScreenName creating{"Creating", "CreatingViewController"};
inline constexpr ScreenName takeLook{"TakeLook", "TakeLookViewController"};
inline constexpr ScreenName resultCards{"ResultCards", "ResultCardsViewController"};
inline constexpr ScreenName checked{"Checked", "CheckedViewController"};
inline constexpr ScreenName feedback{"Feedback", "FeedbackViewController"};
inline constexpr ScreenName detail{"Detail", "DetailViewController"};
inline constexpr ScreenName generating{"Generating", "GeneratingViewController"};
inline constexpr ScreenName result{"Result", "ResultViewController"};
inline constexpr ScreenName trySheet{"TrySheet", "TrySheetViewController"};
inline constexpr ScreenName resolutionSheet{"ResolutionSheet", "ResolutionSheetViewController"};
inline constexpr ScreenName upscaleGenerating{"UpscaleGenerating", "UpscaleGeneratingViewController"};
inline constexpr ScreenName settings{"Settings", "SettingsViewController"};

inline constexpr std::array all{onboarding, headshot,    headshotType, headshotSelect, importing,
                                selectGender, pickCategory, useThisModel, creating,     takeLook,
                                resultCards,  checked,      feedback,     detail,       generating,
                                result,       trySheet,     resolutionSheet, upscaleGenerating, settings};
} // namespace Screens

} // namespace lumo
