/*
 * Keeps a stack of screens and tells them when the top one changes. Each operation edits the stack
 * first and then passes the old and new top to replaceTop, which times the transition, marks the
 * structure as changed and sends the appearance calls. Parent links follow membership: a screen
 * gets this controller as parent on entry and loses it on leaving. Only a push is refused during a
 * transition; pops and whole-stack changes go ahead.
 */
#include "Kit/UI/NavigationController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"

namespace kit {

std::shared_ptr<NavigationController> NavigationController::withRoot(std::shared_ptr<ViewController> root) {
    // The controller must already be owned by a shared_ptr here, because setViewControllers calls
    // shared_from_this().
    auto nav = std::make_shared<NavigationController>();
    nav->setViewControllers({std::move(root)}, false);
    return nav;
}

void NavigationController::replaceTop(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated) {
    if (from == to) return;
    // Set even when the stack is not on show, so the time limit on pushes applies there too.
    if (animated) transitionEnds_ = MainQueue::main().now() + transitionDuration;
    if (to) to->loadViewIfNeeded();
    UIChanges::markStructure();
    // A stack that is not on show tells its screens nothing: they hear of it when it appears.
    if (!isAppearing()) return;
    if (from) from->notifyWillDisappear(animated);
    if (to) to->notifyWillAppear(animated);
    // The "did" calls wait for a later turn of the main queue, after both "will" calls. The lambda
    // holds both screens, so a popped one lives until it has been told.
    MainQueue::main().async([from, to, animated] {
        if (from) from->notifyDidDisappear(animated);
        if (to) to->notifyDidAppear(animated);
    });
}

bool NavigationController::isTransitioning() const {
    // The end time starts at -1, meaning no animated change has happened yet.
    return transitionEnds_ >= 0 && MainQueue::main().now() < transitionEnds_;
}

double NavigationController::transitionTimeLeft() const {
    return isTransitioning() ? transitionEnds_ - MainQueue::main().now() : 0;
}

bool NavigationController::pushViewController(std::shared_ptr<ViewController> screen, bool animated) {
    if (!screen) return false;
    if (isTransitioning()) {
        log("Refused to push " + screen->className() + " while another screen is coming in");
        return false;
    }
    auto from = topViewController();
    screen->setParent(shared_from_this());
    stack_.push_back(screen);
    replaceTop(from, screen, animated);
    return true;
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    // The root is never popped, so a stack of one or none gives null.
    if (stack_.size() < 2) return nullptr;
    auto gone = stack_.back();
    stack_.pop_back();
    replaceTop(gone, topViewController(), animated);
    gone->setParent(nullptr);
    return gone;
}

void NavigationController::popToRootViewController(bool animated) {
    if (stack_.size() < 2) return;
    // Taken before the stack shrinks; the screens in between get no appearance calls, just a
    // cleared parent.
    auto from = topViewController();
    for (size_t i = 1; i < stack_.size(); ++i)
        stack_[i]->setParent(nullptr);
    stack_.resize(1);
    replaceTop(from, topViewController(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> screens,
                                              bool animated) {
    auto from = topViewController();
    // Old parents are cleared before new ones are set, so a screen present in both lists ends up
    // with this controller as parent.
    for (auto& old : stack_)
        old->setParent(nullptr);
    stack_.clear();
    for (auto& screen : screens) {
        if (!screen) continue;
        screen->setParent(shared_from_this());
        stack_.push_back(screen);
    }
    replaceTop(from, topViewController(), animated);
}

void NavigationController::setNavigationBarHidden(bool hidden) {
    if (barHidden_ == hidden) return;
    barHidden_ = hidden;
    UIChanges::markStructure();
}

void NavigationController::swipeBack() {
    if (backSwipe_) popViewController(true);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::visibleChildren() const {
    if (stack_.empty()) return {};
    return {stack_.back()};
}

} // namespace kit
