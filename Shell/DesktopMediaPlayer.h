#pragma once

#include "Kit/Services/MediaPlayer.h"

#include <memory>

class QMediaPlayer;

namespace shell {

// Looping, muted playback of one video with QtMultimedia. The picture itself is drawn by the video
// view in the window; this player keeps the playback the screens start and stop. It has no audio
// output: every video of the app plays muted, and none is made to play sound.
class DesktopMediaPlayer : public kit::MediaPlayer {
  public:
    DesktopMediaPlayer();
    ~DesktopMediaPlayer() override;

    // A file path, a file URL or a web address.
    void load(const std::string& source, bool loops) override;
    void play() override;
    void pause() override;
    // Playing was asked for, and the video has not failed.
    [[nodiscard]] bool isPlaying() const override;
    [[nodiscard]] std::string source() const override { return source_; }

    // None once the application has quit: players that outlive it (held by process-wide objects)
    // let go of QtMultimedia while it still exists, and play nothing from then on.
    [[nodiscard]] QMediaPlayer* player() const { return player_.get(); }

  private:
    std::unique_ptr<QMediaPlayer> player_;
    std::string source_;
    bool wantsPlaying_ = false;
    // Kept by us: the backend may clear its error once it moves on.
    bool failed_ = false;
};

} // namespace shell
