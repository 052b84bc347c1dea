#pragma once

#include "Kit/UI/ViewController.h"

namespace kit {

// A stack of screens; the top one is shown.
class NavigationController : public ViewController {
  public:
    NavigationController() : ViewController("Navigation") {}
    static std::shared_ptr<NavigationController> withRoot(std::shared_ptr<ViewController> root);
    [[nodiscard]] std::string className() const override { return "NavigationController"; }

    // How long an animated push or pop takes. While one runs, another push is refused: a double
    // tap opens one screen.
    static constexpr double transitionDuration = 0.35;

    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& viewControllers() const {
        return stack_;
    }
    [[nodiscard]] bool isTransitioning() const;
    // How long the push or pop under way still takes; 0 when none is.
    [[nodiscard]] double transitionTimeLeft() const;
    [[nodiscard]] std::shared_ptr<ViewController> topViewController() const {
        return stack_.empty() ? nullptr : stack_.back();
    }
    // False when refused (no screen, or another push still coming in).
    bool pushViewController(std::shared_ptr<ViewController> screen, bool animated);
    std::shared_ptr<ViewController> popViewController(bool animated);
    void popToRootViewController(bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> screens, bool animated);

    [[nodiscard]] bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden);
    // The back swipe from the left edge.
    [[nodiscard]] bool interactivePopGestureEnabled() const { return backSwipe_; }
    void setInteractivePopGestureEnabled(bool enabled) { backSwipe_ = enabled; }
    // The user swipes back: pops when the gesture is enabled and there is somewhere to go.
    void swipeBack();

    [[nodiscard]] std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;

  private:
    void replaceTop(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                    bool animated);

    std::vector<std::shared_ptr<ViewController>> stack_;
    bool barHidden_ = false;
    bool backSwipe_ = true;
    double transitionEnds_ = -1;
};

} // namespace kit
