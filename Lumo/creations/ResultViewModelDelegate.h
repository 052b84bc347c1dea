#pragma once

#include "Lumo/art/MyPhotoPrompt.h"

#include <string>

namespace lumo {

// The result screen, as its view model reaches it.
class ResultViewModelDelegate {
  public:
    virtual ~ResultViewModelDelegate() = default;
    // A one-button "OK" alert.
    virtual void showMessage(const std::string& title, const std::string& message) = 0;
    // The progress overlay while a share waits for its file.
    virtual void showLoading(bool loading) = 0;
    // The picture's stored copy is there: the share sheet can open.
    virtual void presentShareSheet(const MyPhotoPrompt& photo) = 0;
    // The shown creation is gone from the history or the video list.
    virtual void creationDeleted() = 0;
};

} // namespace lumo
