#include "Kit/UI/TabBarController.h"

namespace kit {

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> screens) {
    for (auto& old : tabs_) old->setParent(nullptr);
    tabs_ = std::move(screens);
    items_.resize(tabs_.size());
    for (auto& tab : tabs_) tab->setParent(shared_from_this());
    if (selected_ >= tabs_.size()) selected_ = 0;
    if (!tabs_.empty()) tabs_[selected_]->loadViewIfNeeded();
    UIChanges::mark();
}

void TabBarController::setItemTitle(std::size_t index, const std::string& title) {
    if (index >= items_.size()) items_.resize(index + 1);
    items_[index].title = title;
    UIChanges::mark();
}

void TabBarController::setSelectedIndex(std::size_t index) {
    if (index >= tabs_.size() || index == selected_) return;
    auto from = tabs_[selected_];
    auto to = tabs_[index];
    to->loadViewIfNeeded();
    from->viewWillDisappear(false);
    to->viewWillAppear(false);
    selected_ = index;
    from->viewDidDisappear(false);
    to->viewDidAppear(false);
    UIChanges::mark();
}

std::vector<std::shared_ptr<ViewController>> TabBarController::visibleChildren() const {
    if (tabs_.empty()) return {};
    return {tabs_[selected_]};
}

} // namespace kit
