/*
 * Builds a settings row from three child views; the chevron is set once in the constructor, while
 * `configure` replaces icon and title, so a reused cell keeps nothing of its former row.
 */
#include "Lumo/support/SettingsTableViewCell.h"

namespace lumo {

SettingsTableViewCell::SettingsTableViewCell()
    : kit::TableViewCell(reuseIdentifier), settingsImage(std::make_shared<kit::ImageView>()),
      title(std::make_shared<kit::Label>()), rightIcon(std::make_shared<kit::ImageView>()) {
    addChild("settingsImage", settingsImage);
    addChild("title", title);
    addChild("rightIcon", rightIcon);
    rightIcon->setImageNamed("chevron_right_icon");
}

void SettingsTableViewCell::configure(const SettingsItems& item) {
    settingsImage->setImageNamed(item.image);
    title->setText(item.title);
}

} // namespace lumo
