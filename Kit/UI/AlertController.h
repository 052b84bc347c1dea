#pragma once

#include "Kit/UI/ViewController.h"

namespace kit {

enum class AlertStyle { alert, actionSheet };
enum class AlertActionStyle { defaultStyle, cancel, destructive };

struct AlertAction {
    std::string title;
    AlertActionStyle style = AlertActionStyle::defaultStyle;
    std::function<void(const AlertAction&)> handler;
};

// A title, a message and buttons in order. Tapping a button closes the alert, then runs its handler.
class AlertController : public ViewController {
  public:
    AlertController(std::string title, std::string message, AlertStyle style)
        : ViewController("Alert"), alertTitle_(std::move(title)), message_(std::move(message)),
          style_(style) {}
    [[nodiscard]] std::string className() const override { return "AlertController"; }

    void addAction(AlertAction action);
    [[nodiscard]] const std::vector<AlertAction>& actions() const { return actions_; }
    [[nodiscard]] const std::string& alertTitle() const { return alertTitle_; }
    [[nodiscard]] const std::string& message() const { return message_; }
    [[nodiscard]] AlertStyle preferredStyle() const { return style_; }

    // The user taps the button at that position.
    void tapAction(std::size_t index);
    // The user taps the button with that title (tests); false when there is none.
    bool tapActionTitled(const std::string& title);

  private:
    std::string alertTitle_;
    std::string message_;
    AlertStyle style_;
    std::vector<AlertAction> actions_;
};

} // namespace kit
