#pragma once

// The fixed keys of the preferences store, one home for their names. Each owner reads and writes
// its keys through kit::UserDefaults::standard() when it needs them; nothing is cached.
// Keys made from identifiers (a pack id, a creation's photoId) use the identifier itself.
namespace lumo::DefaultsKeys {

// Bool, absent = false: onboarding has been completed once.
inline constexpr const char* isOnboardingCompleted = "isOnboardingCompleted";
// Bool, absent = false: the training screen's notify button stays hidden.
inline constexpr const char* notifyTapped = "NotifyTapped";
// Integer written with setInteger and read with valueForKey, so absent (countdown starts at 5) differs from
// 0.
inline constexpr const char* counterCount = "CounterCount";
// Text (an address), absent until the first fetched pack; never replaced once set.
inline constexpr const char* firstDownloadPhoto = "firstDownloadPhoto";
// Bool, absent = false: the result cards have asked for a store review.
inline constexpr const char* isRateBefore = "isRateBefore";
// Bytes: the encoded creation history.
inline constexpr const char* promptList = "promptList";
// Bytes: the encoded last confirmed model images.
inline constexpr const char* defaultSelectedModel = "defaultSelectedModel";

} // namespace lumo::DefaultsKeys
