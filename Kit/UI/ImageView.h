#pragma once

#include "Kit/Services/Bitmap.h"
#include "Kit/UI/View.h"

#include <memory>

namespace kit {

enum class ContentMode { scaleAspectFill, scaleAspectFit, scaleToFill };
[[nodiscard]] const char* name(ContentMode mode);

// Shows a picture: a named asset, a file, an address (loaded with a placeholder and a fade), or
// pixels the app holds in memory. Properties: "sourceKind" ("asset", "file", "url", "bitmap" or
// ""), "source", "resolved" (a path or address the shell can load), "placeholder" (a path),
// "fadeDuration", "bitmapId" (bitmaps are found by id through `bitmapFor`).
class ImageView : public View {
  public:
    ImageView() : View("ImageView") {}

    void setImageNamed(const std::string& name);
    void setImageFile(const std::string& path);
    // The placeholder is a named picture shown until the address has loaded.
    void setImageURL(const std::string& address, const std::string& placeholderName = {},
                     double fadeDuration = 1.0);
    void setBitmap(std::shared_ptr<const Bitmap> bitmap);
    void clearImage();

    [[nodiscard]] std::string sourceKind() const { return get<std::string>("sourceKind", ""); }
    // The asset name, file path or address.
    [[nodiscard]] std::string source() const { return get<std::string>("source", ""); }
    [[nodiscard]] std::string placeholder() const { return get<std::string>("placeholder", ""); }
    [[nodiscard]] bool fades() const { return get("fadeDuration", 0.0) > 0; }
    [[nodiscard]] bool hasImage() const { return !sourceKind().empty(); }
    [[nodiscard]] const std::shared_ptr<const Bitmap>& bitmap() const { return bitmap_; }
    void setContentMode(ContentMode mode) { set("contentMode", name(mode)); }

    // The pixels of a view that shows a bitmap, by the id in its properties (the shell's image
    // provider asks); none once no view shows them any more.
    [[nodiscard]] static std::shared_ptr<const Bitmap> bitmapFor(std::uint64_t id);

  private:
    std::shared_ptr<const Bitmap> bitmap_;
};

enum class VideoGravity { resizeAspectFill, resizeAspect };

// Plays a video (a bundled file, a file, or an address), optionally looping and muted. The shell
// plays it only while the view is shown.
class VideoView : public View {
  public:
    VideoView() : View("VideoView") {}
    void setVideo(const std::string& source, bool loops = true, bool muted = true) {
        set("source", source);
        set("loops", loops);
        set("muted", muted);
    }
    [[nodiscard]] std::string source() const { return get<std::string>("source", ""); }
    [[nodiscard]] bool loops() const { return get("loops", true); }
    // The picture shown while the video cannot play (none: the last frame it showed).
    void setStillImage(const std::string& path) { set("stillImage", path); }
    [[nodiscard]] bool isPlaying() const { return get("playing", false); }
    void play() { set("playing", true); }
    void pause() { set("playing", false); }
    void setGravity(VideoGravity gravity) {
        set("gravity", gravity == VideoGravity::resizeAspect ? "resizeAspect" : "resizeAspectFill");
    }
};

} // namespace kit
