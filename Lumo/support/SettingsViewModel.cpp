/*
 * Supplies the settings rows and turns a tapped row into an instruction for the screen. The
 * constructor copies a fixed table into `settingsArray` with localised titles; `didSelectRow`
 * looks the index up there, and `outputFor` maps its type to a kind and, where needed, an address
 * from the app configuration.
 */
#include "Lumo/support/SettingsViewModel.h"

#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Lumo/app/AppConfiguration.h"

#include <array>

namespace lumo {

namespace {

struct Row {
    SettingsType type;
    const char* image;
    const char* titleKey;
};

// The order here is the order on screen. Titles stay as keys, because the table is built at
// compile time and localising happens at run time.
constexpr std::array rows{
    Row{SettingsType::rate, "settings_rate_icon", "settings_rate"},
    Row{SettingsType::share, "settings_share_icon", "settings_share"},
    Row{SettingsType::contact, "settings_contact_icon", "settings_contact"},
    Row{SettingsType::privacy, "settings_privacy_icon", "settings_privacy"},
    Row{SettingsType::terms, "settings_terms_icon", "settings_terms"},
    Row{SettingsType::deleteMyData, "settings_delete_icon", "settings_delete_data"},
};

} // namespace

SettingsViewModel::SettingsViewModel(std::weak_ptr<SettingsViewModelDelegate> delegate)
    : delegate(std::move(delegate)) {
    for (const auto& row : rows) {
        // A missing icon is reported as a fatal error while the list is built, so it cannot pass
        // as a row without a picture.
        if (!kit::namedImagePath(row.image))
            kit::fatalError("Lumo/support/SettingsViewModel", std::string("The settings icon \"") +
                                                                  row.image +
                                                                  "\" is missing from the resources");
        settingsArray.push_back({row.type, row.image, kit::localized(row.titleKey)});
    }
}

SettingsViewModelOutput SettingsViewModel::outputFor(SettingsType type) {
    using Kind = SettingsViewModelOutput::Kind;
    const auto& configuration = AppConfiguration::current();
    switch (type) {
    case SettingsType::rate:
        return {Kind::openWriteReview, {}};
    case SettingsType::share:
        return {Kind::shareApplication, configuration.storePageURL};
    case SettingsType::contact:
        return {Kind::showFeedbackForm, {}};
    case SettingsType::privacy:
        return {Kind::openWebPage, configuration.privacyPolicyURL};
    case SettingsType::terms:
        return {Kind::openWebPage, configuration.termsOfUseURL};
    case SettingsType::deleteMyData:
        return {Kind::confirmDeleteMyData, {}};
    }
    // The switch covers all six types; this return serves only a value outside the enumeration.
    return {Kind::openWriteReview, {}};
}

void SettingsViewModel::didSelectRow(int index) {
    if (index < 0 || index >= static_cast<int>(settingsArray.size())) return;
    // Row 3 is `privacy`, so index 3 sends `openWebPage` with the privacy policy address.
    auto output = outputFor(settingsArray[static_cast<std::size_t>(index)].type);
    if (auto target = delegate.lock()) target->handleOutput(output);
}

} // namespace lumo
