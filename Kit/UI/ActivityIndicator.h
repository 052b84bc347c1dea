#pragma once

#include "Kit/UI/View.h"

namespace kit {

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
};

// A full-screen dimmed overlay with an indicator, shown over a screen during long work.
class ProgressOverlay : public View {
public:
    ProgressOverlay() : View("ProgressOverlay") { setHidden(true); }
    void show() { setHidden(false); }
    void hide() { setHidden(true); }
    [[nodiscard]] bool isShowing() const { return !isHidden(); }
    [[nodiscard]] std::string caption() const { return get<std::string>("caption", ""); }
};

// Pull-to-refresh on a list.
class RefreshControl : public View {
public:
    RefreshControl() : View("RefreshControl") {}
    void onRefresh(std::function<void()> action) { action_ = std::move(action); }
    [[nodiscard]] bool isRefreshing() const { return get("refreshing", false); }
    void endRefreshing() { set("refreshing", false); }
    // The user pulled the list down.
    void pull() {
        set("refreshing", true);
        if (action_) action_();
    }

private:
    std::function<void()> action_;
};

} // namespace kit
