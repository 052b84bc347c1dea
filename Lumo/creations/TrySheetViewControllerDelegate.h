#pragma once

namespace lumo {

// The result screen, as the retry sheet reaches it.
class TrySheetViewControllerDelegate {
  public:
    virtual ~TrySheetViewControllerDelegate() = default;
    // "Generate Again" was tapped and the sheet has gone.
    virtual void generateAgain() = 0;
};

} // namespace lumo
