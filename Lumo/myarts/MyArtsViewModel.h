#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Lumo/art/MyPhotoPrompt.h"
#include "Lumo/myarts/MyArtsViewModelDelegate.h"
#include "Lumo/video/VideoPack.h"

#include <memory>
#include <optional>
#include <string>

namespace lumo {

// The actions of My Arts' option menus: save to the photo library, copy the prompt, delete.
// Main queue.
class MyArtsViewModel : public std::enable_shared_from_this<MyArtsViewModel> {
  public:
    // Seconds between a finished save or copy and its confirmation.
    static constexpr double confirmationDelay = 1.2;

    std::weak_ptr<MyArtsViewModelDelegate> delegate;

    void saveVideo(const VideoPack& video);
    void savePhoto(const MyPhotoPrompt& photo);
    void copyPrompt(const std::string& prompt);
    // Both after the person confirmed: the entry, the stored files and (videos) the backend's copy.
    void removeVideo(const VideoPack& video);
    void removePhoto(const MyPhotoPrompt& photo);

    // Removes the creation's own folder and its copy in the media store. Ids come from stored
    // history: one that is not a plain name, or that names a folder of the store itself, removes
    // nothing. False when nothing was removed.
    static bool removePhotoFiles(const std::string& photoId);

  private:
    void showAlert(const std::string& title, const std::string& message = "");
    void showAlertLater(const std::string& title);
    void savedVideo(bool saved, const std::optional<std::string>& error);
    void savedPhoto(bool saved, const std::optional<std::string>& error);

    // Confirmations still to come; they go with the view model.
    kit::SubscriptionBag pending_;
};

} // namespace lumo
