#pragma once

#include <memory>
#include <string>

namespace kit {

// Looping playback of one video (a file or an address); the shell shows it in a video view.
class MediaPlayer {
  public:
    virtual ~MediaPlayer() = default;
    virtual void load(const std::string& source, bool loops) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    [[nodiscard]] virtual bool isPlaying() const = 0;
    [[nodiscard]] virtual std::string source() const = 0;
};

} // namespace kit
