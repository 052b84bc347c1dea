#pragma once

#include "Kit/Services/Bitmap.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {

// The image downloader and cache: fetches a picture by address, keeps it for next time and
// decodes it. The completion runs on the main queue with the bitmap, or with none and the
// reason (unreachable address, HTTP error, bytes that are no picture).
class ImageLoader {
  public:
    using Completion = std::function<void(std::shared_ptr<const Bitmap> image, const std::string& error)>;

    virtual ~ImageLoader() = default;
    virtual void loadImage(const std::string& url, Completion completion) = 0;

    // The process-wide loader; programs and tests install theirs before use.
    static ImageLoader& shared();
    static void setShared(std::shared_ptr<ImageLoader> loader);
};

} // namespace kit
