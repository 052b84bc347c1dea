#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kit {

struct MenuAction {
    std::string title;
    std::string imageName;
    bool destructive = false;
    std::function<void()> handler;
};

// A pop-up menu attached to a button; tapping an action runs its handler.
struct Menu {
    std::string title;
    std::vector<MenuAction> actions;
};

} // namespace kit
