#pragma once

#include "Kit/Services/MediaPlayer.h"
#include "Kit/UI/ImageView.h"
#include "Lumo/video/VideoPack.h"

#include <memory>
#include <optional>
#include <string>

namespace lumo {

// The looping players of the creation screens and sheets: a media player when the platform gives
// one, and the video layer the shell shows, a child of the view it fills. Playback is muted and
// mixes with other audio, so there is no audio session to set up here.
namespace looping {

// The packaged video `name`.mp4; none when the package lacks it.
[[nodiscard]] std::optional<std::string> bundledVideo(const std::string& name);

// Whether an address text parses as a URL: not empty, only characters a URL may hold, every "%"
// followed by two hexadecimal digits.
[[nodiscard]] bool parsesAsURL(const std::string& text);

// What plays for a video creation: the packaged placeholder "video_generating " when its address
// does not parse, else its stored copy when there is one, else the address itself (streamed).
// None when the placeholder is missing from the package.
[[nodiscard]] std::optional<std::string> videoSource(const VideoPack& video);

// Loads `source` looping into a new player and a new layer (aspect fill) added to `host` under
// `layerName`, sized to it, and starts both.
void start(const std::string& source, kit::View& host, const std::string& layerName,
           std::shared_ptr<kit::VideoView>& layer, std::shared_ptr<kit::MediaPlayer>& player);

// Plays again what was started (after the app returns to the foreground, at the end of an item).
void resume(const std::shared_ptr<kit::VideoView>& layer, const std::shared_ptr<kit::MediaPlayer>& player);

// The layer takes the host's bounds (after a layout pass).
void fit(const std::shared_ptr<kit::VideoView>& layer, const kit::View& host);

} // namespace looping
} // namespace lumo
