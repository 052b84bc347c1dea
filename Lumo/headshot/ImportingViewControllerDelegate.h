#pragma once

namespace lumo {

// What the importing screen tells the selection screen once it has gone.
class ImportingViewControllerDelegate {
  public:
    virtual ~ImportingViewControllerDelegate() = default;
    // Every photo passed and is uploaded.
    virtual void importingDidAccept() = 0;
    // Some photos were refused and the user has read why; the refused ones are out of the selection.
    virtual void importingDidReject() = 0;
    // The user cancelled; the selection is empty.
    virtual void importingDidCancel() = 0;
};

} // namespace lumo
