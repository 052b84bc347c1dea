#pragma once

#include "Kit/UI/ScreenRegistry.h"

#include <array>

namespace lumo {

// Every screen of the interface layout: the layout it lives in and its scene identifier. Each
// screen class names its own constant (`screenName`) in its constructor, `className()` and
// registration, so the three never drift apart.
using ScreenName = kit::ScreenName;

namespace Screens {
// Screens the layout shows by itself: the launch screen, the tab bar and the four tab screens.
inline constexpr ScreenName splash{"Main", "SplashViewController"};
inline constexpr ScreenName mainTabbar{"Main", "MainTabbarController"};
inline constexpr ScreenName photoTab{"Main", "PhotoViewController"};
inline constexpr ScreenName videoTab{"Main", "VideoViewController"};
inline constexpr ScreenName myArtsTab{"Main", "MyArtsViewController"};
inline constexpr ScreenName headshotTab{"Main", "HeadshotViewController"};

// Screens that code opens.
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
// The feedback form module's own layout.
inline constexpr ScreenName sendFeedback{"SendFeedback", "MorrowFeedbackViewController"};

inline constexpr std::array tabs{photoTab, videoTab, myArtsTab, headshotTab};
inline constexpr std::array all{
    splash,   mainTabbar,   photoTab,        videoTab,          myArtsTab,    headshotTab,  onboarding,
    headshot, headshotType, headshotSelect,  importing,         selectGender, pickCategory, useThisModel,
    creating, takeLook,     resultCards,     checked,           feedback,     detail,       generating,
    result,   trySheet,     resolutionSheet, upscaleGenerating, settings,     sendFeedback};
} // namespace Screens

} // namespace lumo
