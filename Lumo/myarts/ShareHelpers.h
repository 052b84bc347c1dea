#pragma once

#include "Kit/Services/PhotoLibrary.h"
#include "Lumo/art/MyPhotoPrompt.h"
#include "Lumo/video/VideoPack.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class ViewController;
}

namespace lumo {

// Share and save for a creation's stored file, used by My Arts and the result screen.
//
// A creation whose file is not on the device yet is not acted on silently: the person is told it
// is being downloaded, and the share or save goes ahead once the download has finished.

// A video that is not on the device after this many seconds of downloading is given up on, and
// the person told why.
inline constexpr double videoDownloadTimeout = 120;

// The system share sheet with the creation's stored file, presented over `presenter`.
void sharePhoto(const MyPhotoPrompt&, const std::shared_ptr<kit::ViewController>& presenter);
void shareVideo(const VideoPack&, const std::shared_ptr<kit::ViewController>& presenter);

// Adds the stored file to the photo library when `status` allows it; otherwise opens the
// application's settings page. The completion gets (saved, error text) once the library write
// has finished, on the main queue; success is never reported before that.
void savePhotoToLibrary(kit::PhotoAuthorizationStatus, const MyPhotoPrompt&,
                        std::function<void(bool, std::optional<std::string>)>);
void saveVideoToLibrary(kit::PhotoAuthorizationStatus, const VideoPack&,
                        std::function<void(bool, std::optional<std::string>)>);

} // namespace lumo
