#pragma once

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/support/SettingsItems.h"

namespace lumo {

// One settings row: parts `settingsImage` (the row's icon), `title` and `rightIcon` (a fixed
// chevron).
class SettingsTableViewCell : public kit::TableViewCell {
  public:
    static constexpr const char* reuseIdentifier = "SettingsTableViewCell";

    SettingsTableViewCell();

    std::shared_ptr<kit::ImageView> settingsImage;
    std::shared_ptr<kit::Label> title;
    std::shared_ptr<kit::ImageView> rightIcon;

    void configure(const SettingsItems& item);
};

} // namespace lumo
