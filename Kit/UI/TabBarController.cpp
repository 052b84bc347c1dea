/*
 * Holds the tab screens and switches between them, sending appearance callbacks to the tabs
 * involved. Since only the selected tab counts as a visible child, the base class's notifications
 * and window check follow the selection.
 */
#include "Kit/UI/TabBarController.h"

namespace kit {

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> screens,
                                          std::size_t selectedIndex) {
    // Old parents are cleared before new ones are set, so a screen in both lists ends up with this
    // controller as its parent.
    for (auto& old : tabs_)
        old->setParent(nullptr);
    tabs_ = std::move(screens);
    items_.resize(tabs_.size());
    for (auto& tab : tabs_)
        tab->setParent(shared_from_this());
    // An index past the end falls back to the first tab: index 3 with three tabs selects 0.
    selected_ = selectedIndex < tabs_.size() ? selectedIndex : 0;
    if (!tabs_.empty()) tabs_[selected_]->loadViewIfNeeded();
    UIChanges::markStructure();
}

void TabBarController::setItemTitle(std::size_t index, const std::string& title) {
    if (index >= items_.size()) items_.resize(index + 1);
    items_[index].title = title;
    UIChanges::markStructure();
}

void TabBarController::setSelectedIndex(std::size_t index) {
    if (index >= tabs_.size() || index == selected_) return;
    auto from = tabs_[selected_];
    auto to = tabs_[index];
    to->loadViewIfNeeded();
    bool shown = isAppearing();
    if (shown) {
        from->notifyWillDisappear(false);
        to->notifyWillAppear(false);
    }
    // The index moves between the will and did calls, so the first pair of callbacks sees the old
    // selection and the second pair the new one.
    selected_ = index;
    if (shown) {
        from->notifyDidDisappear(false);
        to->notifyDidAppear(false);
    }
    UIChanges::markStructure();
}

std::vector<std::shared_ptr<ViewController>> TabBarController::visibleChildren() const {
    if (tabs_.empty()) return {};
    return {tabs_[selected_]};
}

} // namespace kit
