#pragma once

namespace lumo {

// The ready sheet tells the progress screen, once it has gone, that the user wants the photos.
class TakeLookViewControllerDelegate {
  public:
    virtual ~TakeLookViewControllerDelegate() = default;
    virtual void takeLookTapped() = 0;
};

} // namespace lumo
