#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Kit/Services/Bitmap.h"
#include "Lumo/app/ResultPageType.h"
#include "Lumo/art/MyPhotoPrompt.h"
#include "Lumo/art/PhotoStyle.h"
#include "Lumo/art/Result.h"
#include "Lumo/creations/ResultLayout.h"
#include "Lumo/creations/ResultViewModelDelegate.h"
#include "Lumo/video/VideoPack.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumo {

// The result screen's decisions: its layout, the rating, save, share and delete. Main queue.
class ResultViewModel : public std::enable_shared_from_this<ResultViewModel> {
  public:
    // The prompt area sits this far below the media while the rating row shows.
    static constexpr double promptTopWithRating = 76;
    static constexpr double promptTopWithoutRating = 10;
    // How long a share waits for the picture's stored copy before it gives up.
    static constexpr double shareDownloadTimeout = 10.0;
    // Seconds between a saved video and its confirmation.
    static constexpr double videoSavedDelay = 1.0;
    // Seconds between a picture in the library and its confirmation.
    static constexpr double photoSavedDelay = 1.0;

    std::weak_ptr<ResultViewModelDelegate> delegate;
    // The last picture saved.
    std::shared_ptr<const kit::Bitmap> saveImage;
    // A share is waiting for its file: further taps are ignored.
    bool isLoading = false;

    // The arrangement for a page type; `scale` is the photo generator's upscale factor.
    [[nodiscard]] static ResultLayout layout(ResultPageType page, const std::optional<MyPhotoPrompt>& photo,
                                             int scale);
    // Whether the creation was liked or disliked already. Without a creation there is nothing to
    // rate, which counts as rated.
    [[nodiscard]] static bool isRated(const std::optional<MyPhotoPrompt>& photo);
    // HD needs a creation that is not an upscale and the address of its picture.
    [[nodiscard]] static bool offersHD(const std::optional<MyPhotoPrompt>& photo,
                                       const std::optional<Result>& result);
    // The prompt to generate again from the shown text: the selected style's text, which the
    // generator appends, is taken off the end so that it is sent once.
    [[nodiscard]] static std::string promptForGeneratingAgain(const std::string& shown,
                                                              const std::optional<PhotoStyle>& selectedStyle);

    // Remembers the rating of the creation (one flag per creation).
    void rate(const MyPhotoPrompt& photo);
    // Writes the shown picture to the photo library and confirms once it is there.
    void savePhoto(std::shared_ptr<const kit::Bitmap> image);
    void saveVideo(const VideoPack& video);
    // Shares the picture's stored copy, fetching it first when it is missing.
    void sharePhoto(const MyPhotoPrompt& photo);
    void deletePhoto(const MyPhotoPrompt& photo);
    void deleteVideo(const VideoPack& video);

  private:
    void finishShare(std::uint64_t attempt, bool stored);

    std::optional<MyPhotoPrompt> sharing_;
    std::uint64_t shareAttempt_ = 0;
    kit::Subscription shareTimeout_;
    kit::Subscription videoSavedConfirmation_;
    kit::Subscription photoSavedConfirmation_;
};

} // namespace lumo
