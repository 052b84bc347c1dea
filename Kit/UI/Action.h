#pragma once

#include <functional>
#include <memory>

namespace kit {

// A tap handler that calls `method` on `owner` while the owner lives, and does nothing after:
// screens and cells hand these to their buttons so that a button never keeps its screen alive.
//   button->onTap(kit::weakAction(*this, &ResultViewController::hdButtonTapped));
template <typename Owner, typename T>
[[nodiscard]] std::function<void()> weakAction(Owner& owner, void (T::*method)()) {
    auto weak = owner.weak_from_this();
    return [weak, method] {
        if (auto self = std::dynamic_pointer_cast<T>(weak.lock())) (self.get()->*method)();
    };
}

// The same for a handler that takes arguments.
template <typename Owner, typename T, typename... Args>
[[nodiscard]] std::function<void(Args...)> weakAction(Owner& owner, void (T::*method)(Args...)) {
    auto weak = owner.weak_from_this();
    return [weak, method](Args... args) {
        if (auto self = std::dynamic_pointer_cast<T>(weak.lock()))
            (self.get()->*method)(std::forward<Args>(args)...);
    };
}

} // namespace kit
