#pragma once

namespace lumo {

// The result screen, as the resolution sheet reaches it.
class ResolutionViewControllerDelegate {
  public:
    virtual ~ResolutionViewControllerDelegate() = default;
    // "Upscale" was tapped and the sheet has gone.
    virtual void startUpscale() = 0;
};

} // namespace lumo
