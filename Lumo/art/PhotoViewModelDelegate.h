#pragma once

namespace lumo {

// The art tab, as its view model reaches it.
class PhotoViewModelDelegate {
  public:
    virtual ~PhotoViewModelDelegate() = default;
    // Open the wait screen for a picture.
    virtual void openGeneratingScreen() = 0;
};

} // namespace lumo
