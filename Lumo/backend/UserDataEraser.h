#pragma once

#include "Cloud/Error.h"

#include <functional>
#include <optional>

namespace lumo {

// "Delete my data": one call that has the backend remove everything it holds for the user (documents,
// stored selfies and creations, pending work, the account), then removes what the device keeps: the
// creations in the documents folder, the picture cache, the creation history and every preference.
// When the backend refuses or cannot be reached, nothing on the device is touched and the error is
// reported, so the person can try again.
class UserDataEraser {
  public:
    // The completion runs once, on the main queue: none when everything is gone.
    static void eraseEverything(std::function<void(std::optional<cloud::Error>)> completion);
};

} // namespace lumo
