#pragma once

namespace lumo {

// Whoever opened the result screen over a list of creations (My Arts): told when the screen
// changed that list, so the list can reload. The result screen pops to its stack's root after.
class ResultViewControllerDelegate {
  public:
    virtual ~ResultViewControllerDelegate() = default;
    // A creation shown on the result screen was deleted.
    virtual void creationsDidChange() = 0;
};

} // namespace lumo
