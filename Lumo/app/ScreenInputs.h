#pragma once

#include "Lumo/app/PageType.h"
#include "Lumo/app/ResultPageType.h"
#include "Lumo/app/ResultViewControllerDelegate.h"
#include "Lumo/art/MyPhotoPrompt.h"
#include "Lumo/art/NamedPicture.h"
#include "Lumo/art/Result.h"
#include "Lumo/art/UpscaleResult.h"
#include "Lumo/video/VideoPack.h"

#include <memory>
#include <optional>
#include <string>

namespace lumo {

// What a screen needs in order to open, for the screens that other features open. The opener
// names the screen (ScreenNames.h) and hands over its input:
//
//     open(Screens::generating, GeneratingInput{PageType::video});
//
// so it never includes the screen's class, and a feature's screens can move or change without
// touching the features that lead to them.
template <typename Input> class TakesInput {
  public:
    virtual ~TakesInput() = default;
    // Called once, after the screen is made and before it loads or shows.
    virtual void take(const Input& input) = 0;
};

// The wait screen: what it waits for.
struct GeneratingInput {
    PageType comingPageType = PageType::photo;
};

// An example's detail: its picture and prompt (art tab), or its prompt and packaged video, named
// without the extension (video tab).
struct DetailInput {
    std::optional<Picture> discoverImage;
    std::optional<std::string> discoverText;
    std::optional<std::string> videoUrl;
    PageType camePageType = PageType::photo;
};

// The HD wait: the picture to enlarge and the creation the enlarged copy replaces.
struct UpscaleInput {
    std::optional<Result> willUpscaleImage;
    std::optional<std::string> willUpscalePhotoId;
};

// The result screen. Who opens it sets:
//   wait screen:          photoPrompt, result                (camePageType generating)
//   HD wait screen:       photoPrompt, upscaledResult        (upscale)
//   My Arts, picture:     photoPrompt, result, delegate      (myArtsPhoto)
//   My Arts, video:       videoItem, delegate                (myArtsVideo)
struct ResultInput {
    std::optional<MyPhotoPrompt> photoPrompt = {};
    std::optional<Result> result = {};
    std::optional<UpscaleResult> upscaledResult = {};
    ResultPageType camePageType = ResultPageType::generating;
    std::optional<VideoPack> videoItem = {};
    std::weak_ptr<ResultViewControllerDelegate> delegate = {};
};

} // namespace lumo
