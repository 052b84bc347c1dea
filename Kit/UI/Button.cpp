#include "Kit/UI/Button.h"

namespace kit {

void Button::setMenu(Menu menu) {
    nlohmann::json actions = nlohmann::json::array();
    for (const auto& action : menu.actions)
        actions.push_back({{"title", action.title}, {"image", action.imageName}, {"destructive", action.destructive}});
    menu_ = std::move(menu);
    set("menu", {{"title", menu_->title}, {"actions", actions}});
}

void Button::chooseMenuAction(std::size_t index) {
    if (!menu_ || index >= menu_->actions.size() || !canReceiveTouches()) return;
    auto handler = menu_->actions[index].handler;
    if (handler) handler();
}

} // namespace kit
