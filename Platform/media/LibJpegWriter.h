#pragma once

#include "Kit/Services/JpegWriter.h"

namespace platform {

// JPEG files through libjpeg; the bitmap's RGB is written as the device RGB space.
class LibJpegWriter : public kit::JpegWriter {
  public:
    bool writeJPEG(const kit::Bitmap& image, const std::filesystem::path& file, std::string& error) override;

    int quality = 90;
};

} // namespace platform
