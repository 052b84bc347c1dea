/*
 * Holds the process-wide key window behind a mutex and sends the appearance calls when a window's
 * root screen is replaced. The search for the topmost screen starts at that root and follows the
 * links the screens themselves hold.
 */
#include "Kit/UI/Window.h"

#include <mutex>

namespace kit {

namespace {
std::mutex windowMutex;
std::shared_ptr<Window>& keySlot() {
    static std::shared_ptr<Window> slot;
    return slot;
}
} // namespace

void Window::setRootViewController(std::shared_ptr<ViewController> root) {
    auto old = root_;
    root_ = std::move(root);
    // Setting the same root again sends it no disappear calls.
    if (old && old != root_) {
        old->notifyWillDisappear(false);
        old->notifyDidDisappear(false);
    }
    if (root_) {
        root_->notifyWillAppear(false);
        root_->notifyDidAppear(false);
    }
    UIChanges::markStructure();
}

std::shared_ptr<Window> Window::key() {
    std::lock_guard lock(windowMutex);
    return keySlot();
}

void Window::setKey(std::shared_ptr<Window> window) {
    std::lock_guard lock(windowMutex);
    keySlot() = std::move(window);
    UIChanges::markStructure();
}

std::shared_ptr<ViewController> Window::topViewController() const {
    auto current = root_;
    while (current) {
        // Presentation is checked before children, so a tab bar that presents a sheet leads into
        // the sheet, not into its selected tab.
        if (current->presentedViewController()) {
            current = current->presentedViewController();
            continue;
        }
        auto children = current->visibleChildren();
        if (children.empty()) break;
        current = children.front();
    }
    return current;
}

} // namespace kit
