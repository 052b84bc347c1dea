#pragma once

#include <string>

namespace lumo {

// What the settings screen is asked to do when a row is chosen.
struct SettingsViewModelOutput {
    enum class Kind {
        openWriteReview,     // the store's write-review page
        shareApplication,    // the share sheet with `url` (the store page)
        showFeedbackForm,    // the feedback form
        openWebPage,         // `url` in the in-app browser (privacy policy, terms of use)
        confirmDeleteMyData, // ask before deleting the user's data
    };
    Kind kind;
    std::string url;
    bool operator==(const SettingsViewModelOutput&) const = default;
};

} // namespace lumo
