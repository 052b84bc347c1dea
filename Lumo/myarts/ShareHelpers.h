#pragma once

// Temporary stand-in until the My Arts share and save helpers land; the declarations are the
// agreed ones.

#include "Kit/Services/PhotoLibrary.h"
#include "Kit/UI/ViewController.h"
#include "Lumo/art/MyPhotoPrompt.h"
#include "Lumo/video/VideoPack.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumo {

void sharePhoto(const MyPhotoPrompt&, const std::shared_ptr<kit::ViewController>& presenter);
void shareVideo(const VideoPack&, const std::shared_ptr<kit::ViewController>& presenter);
void savePhotoToLibrary(kit::PhotoAuthorizationStatus, const MyPhotoPrompt&,
                        std::function<void(bool, std::optional<std::string>)>);
void saveVideoToLibrary(kit::PhotoAuthorizationStatus, const VideoPack&,
                        std::function<void(bool, std::optional<std::string>)>);

} // namespace lumo
