#pragma once

#include "Kit/UI/View.h"

#include <functional>

namespace kit {

enum class ActivityIndicatorStyle { medium, large };

// A spinning indicator; hidden while stopped unless told otherwise.
class ActivityIndicator : public View {
  public:
    ActivityIndicator() : View("ActivityIndicator") { setHidden(true); }
    [[nodiscard]] bool isAnimating() const { return get("animating", false); }
    void startAnimating() {
        set("animating", true);
        setHidden(false);
    }
    void stopAnimating() {
        set("animating", false);
        setHidden(true);
    }
    void setColor(const Color& color) { set("color", color.hex()); }
    [[nodiscard]] std::optional<Color> color() const { return View::color("color"); }
    void setStyle(ActivityIndicatorStyle style) {
        set("style", style == ActivityIndicatorStyle::large ? "large" : "medium");
    }
};

// A full-screen dimmed overlay with an indicator, shown over a screen during long work. The shell
// draws it for every screen that has one, above the screen's own content.
class ProgressOverlay : public View {
  public:
    ProgressOverlay() : View("ProgressOverlay") { setHidden(true); }
    void show() { setHidden(false); }
    void hide() { setHidden(true); }
    [[nodiscard]] bool isShowing() const { return !isHidden(); }
    [[nodiscard]] std::string caption() const { return get<std::string>("caption", ""); }
    void setCaption(const std::string& caption) { set("caption", caption); }
};

// Pull-to-refresh on a list.
class RefreshControl : public View {
  public:
    RefreshControl() : View("RefreshControl") {}
    void onRefresh(std::function<void()> action) { action_ = std::move(action); }
    [[nodiscard]] bool isRefreshing() const { return get("refreshing", false); }
    void endRefreshing() { set("refreshing", false); }
    // The user pulled the list down. A pull while refreshing is the same pull.
    void pull() {
        if (isRefreshing()) return;
        set("refreshing", true);
        if (action_) action_();
    }

  private:
    std::function<void()> action_;
};

} // namespace kit
