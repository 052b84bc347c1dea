/*
 * Publishes a button's pictures and menu as view properties for the shell, and keeps the handlers
 * on this side. Touches come back by tap or by a menu position, and both are ignored while the
 * button cannot receive touches.
 */
#include "Kit/UI/Button.h"

#include "Kit/Foundation/Color.h"

namespace kit {

// The name is kept even when no picture is found for it; only the path is then empty.
void Button::setImageName(const std::string& name) {
    set("image", name);
    set("imagePath", name.empty() ? "" : namedImagePath(name).value_or(""));
}

// Clears the name, so imageName() no longer reports a catalogue picture that has been replaced.
void Button::setImageFile(const std::string& path) {
    set("image", "");
    set("imagePath", path);
}

void Button::setBackgroundImageName(const std::string& name) {
    set("backgroundImage", name);
    set("backgroundImagePath", name.empty() ? "" : namedImagePath(name).value_or(""));
}

void Button::tap() {
    if (!canReceiveTouches()) return;
    if (menu_ && showsMenuAsPrimaryAction()) return; // the shell opens the menu
    View::tap();
    if (action_) {
        auto action = action_; // the action may replace itself
        action();
    }
}

void Button::setMenu(Menu menu, bool showsAsPrimaryAction) {
    nlohmann::json actions = nlohmann::json::array();
    for (const auto& action : menu.actions)
        actions.push_back(
            {{"title", action.title},
             {"image", action.imageName},
             {"imagePath", action.imageName.empty() ? "" : namedImagePath(action.imageName).value_or("")},
             {"destructive", action.destructive}});
    // Moved only after the loop above has read the actions. The published list keeps their order,
    // so a position the shell sends back finds the right handler here.
    menu_ = std::move(menu);
    set("menu", {{"title", menu_->title}, {"actions", actions}});
    set("menuIsPrimaryAction", showsAsPrimaryAction);
}

void Button::chooseMenuAction(std::size_t index) {
    if (!menu_ || index >= menu_->actions.size() || !canReceiveTouches()) return;
    // Copied, so a handler that calls setMenu does not destroy itself while running.
    auto handler = menu_->actions[index].handler;
    if (handler) handler();
}

} // namespace kit
