#pragma once

namespace lumo {

// The confirmation sheet tells the model-image screen, once it has gone, that the user confirmed.
class UseThisModelViewControllerDelegate {
  public:
    virtual ~UseThisModelViewControllerDelegate() = default;
    virtual void useThisModelConfirmed() = 0;
};

} // namespace lumo
