#pragma once

#include "Lumo/video/VideoPack.h"

#include <string>

namespace lumo {

// What a video row's options menu asks of My Arts. Each call carries the video the row shows.
class MyArtsVideoTableViewCellDelegate {
  public:
    virtual ~MyArtsVideoTableViewCellDelegate() = default;
    virtual void saveVideoTapped(const VideoPack& video) = 0;
    virtual void copyPromptTapped(const std::string& prompt) = 0;
    virtual void shareVideoTapped(const VideoPack& video) = 0;
    virtual void deleteVideoTapped(const VideoPack& video) = 0;
};

} // namespace lumo
