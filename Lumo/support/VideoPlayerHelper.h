#pragma once

#include "Kit/Services/MediaPlayer.h"
#include "Kit/UI/ImageView.h"

#include <memory>
#include <string>

namespace lumo {

// Plays one bundled video at a time, looping and filling a view (onboarding's video pages).
class VideoPlayerHelper {
  public:
    static VideoPlayerHelper& shared();

    // The view's child of this name carries the playing video.
    static constexpr const char* layerName = "videoPlayerLayer";

    bool playerLooper = false;
    std::shared_ptr<kit::MediaPlayer> queuePlayer;
    std::shared_ptr<kit::VideoView> videoPlayerLayer = std::make_shared<kit::VideoView>();

    // Plays "onboarding_1" or "onboarding_2" (".mp4" resources) in `view`; other names do nothing.
    // A mapped video missing from the resources is a packaging fault and stops the process.
    void playVideo(const std::string& name, kit::View& view);
    void stopVideo();
};

} // namespace lumo
