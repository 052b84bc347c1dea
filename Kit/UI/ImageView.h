#pragma once

#include "Kit/UI/View.h"

namespace kit {

enum class ContentMode { scaleAspectFill, scaleAspectFit, scaleToFill };

// Shows a picture: a named asset, a file, or an address loaded with a placeholder and a fade.
class ImageView : public View {
public:
    ImageView() : View("ImageView") {}

    void setImageNamed(const std::string& name);
    void setImageFile(const std::string& path);
    void setImageURL(const std::string& address, const std::string& placeholderName = {}, bool fade = true);
    void clearImage();

    // "asset", "file", "url" or "" for none.
    [[nodiscard]] std::string sourceKind() const { return get<std::string>("sourceKind", ""); }
    // The asset name, file path or address.
    [[nodiscard]] std::string source() const { return get<std::string>("source", ""); }
    [[nodiscard]] std::string placeholder() const { return get<std::string>("placeholder", ""); }
    [[nodiscard]] bool fades() const { return get("fade", false); }
    void setContentMode(ContentMode mode) { set("contentMode", static_cast<int>(mode)); }
};

// Plays a video (a bundled file, a file, or an address), optionally looping and muted.
class VideoView : public View {
public:
    VideoView() : View("VideoView") {}
    void setVideo(const std::string& source, bool loops = true, bool muted = true) {
        set("source", source);
        set("loops", loops);
        set("muted", muted);
    }
    [[nodiscard]] std::string source() const { return get<std::string>("source", ""); }
    [[nodiscard]] bool isPlaying() const { return get("playing", false); }
    void play() { set("playing", true); }
    void pause() { set("playing", false); }
};

} // namespace kit
