#pragma once

#include <memory>

namespace kit {
class ViewController;
}

namespace lumo {

// My Arts as its view model sees it: a list to reload and a screen to present alerts on.
class MyArtsViewModelDelegate {
  public:
    virtual ~MyArtsViewModelDelegate() = default;
    virtual void reloadList() = 0;
    [[nodiscard]] virtual std::shared_ptr<kit::ViewController> presentingScreen() = 0;
};

} // namespace lumo
