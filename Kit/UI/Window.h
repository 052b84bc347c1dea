#pragma once

#include "Kit/UI/ViewController.h"

namespace kit {

// The application's one window; its root screen is where everything shown starts.
class Window {
  public:
    explicit Window(Size size = {390, 844}) : size_(size) {}
    [[nodiscard]] const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> root);
    [[nodiscard]] Size size() const { return size_; }

    // The key window, or none before one is made key.
    static std::shared_ptr<Window> key();
    static void setKey(std::shared_ptr<Window> window);

    // The screen on top of everything: the last presented screen, else the shown child chain.
    [[nodiscard]] std::shared_ptr<ViewController> topViewController() const;

  private:
    std::shared_ptr<ViewController> root_;
    Size size_;
};

} // namespace kit
