#pragma once

#include "Lumo/support/MyDataDeletion.h"

namespace lumo {

// "Delete my data" as the app does it: the backend removes the user's faces, creations, documents
// and account, then the device its creations, history and preferences (UserDataEraser); what the
// engines still hold in memory of that user goes too, so the app can start again as on a first run.
class UserDataDeletion : public MyDataDeletion {
  public:
    static constexpr const char* unreachableMessage =
        "The server could not be reached. Check your connection and try again.";

    void deleteMyData(std::function<void(std::optional<std::string> error)> completion) override;
};

} // namespace lumo
