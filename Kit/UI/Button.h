#pragma once

#include "Kit/UI/Menu.h"
#include "Kit/UI/View.h"

namespace kit {

class Button : public View {
  public:
    Button() : View("Button") {}
    [[nodiscard]] std::string title() const { return get<std::string>("title", ""); }
    void setTitle(const std::string& title) { set("title", title); }
    [[nodiscard]] std::optional<Color> titleColor() const { return color("titleColor"); }
    void setTitleColor(const Color& color) { set("titleColor", color.hex()); }
    void setFont(const std::string& name, double size) {
        set("fontName", name);
        set("fontSize", size);
    }
    // A named picture of the asset catalogue shown on the button (empty: none).
    [[nodiscard]] std::string imageName() const { return get<std::string>("image", ""); }
    void setImageName(const std::string& name);
    // A picture file shown on the button, for pictures kept outside the asset catalogue (a
    // module's own bundle).
    void setImageFile(const std::string& path);
    // A named picture stretched beneath the title (empty: none).
    [[nodiscard]] std::string backgroundImageName() const { return get<std::string>("backgroundImage", ""); }
    void setBackgroundImageName(const std::string& name);
    [[nodiscard]] bool isEnabled() const { return isUserInteractionEnabled(); }
    void setEnabled(bool enabled) { setUserInteractionEnabled(enabled); }
    [[nodiscard]] bool isSelected() const { return get("selected", false); }
    void setSelected(bool selected) { set("selected", selected); }

    // What a tap does (the target-action of the screen that owns the button).
    void onTap(std::function<void()> action) { action_ = std::move(action); }
    // A hidden or disabled button ignores touches; a button whose menu is its primary action
    // opens the menu instead (the shell shows it; `chooseMenuAction` picks an entry).
    void tap() override;

    void setMenu(Menu menu, bool showsAsPrimaryAction = true);
    [[nodiscard]] const std::optional<Menu>& menu() const { return menu_; }
    [[nodiscard]] bool showsMenuAsPrimaryAction() const { return get("menuIsPrimaryAction", false); }
    // Chooses a menu action by its position, as a touch on the opened menu would.
    void chooseMenuAction(std::size_t index);

  private:
    std::function<void()> action_;
    std::optional<Menu> menu_;
};

} // namespace kit
