#pragma once

#include "Kit/Services/Bitmap.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kit {

// Encodes a bitmap as a JPEG file in the device RGB colour space. One long-lived writer serves
// every picture, so whatever it sets up is made once.
class JpegWriter {
  public:
    virtual ~JpegWriter() = default;
    // False with the reason in `error` when the file could not be written.
    virtual bool writeJPEG(const Bitmap& image, const std::filesystem::path& file, std::string& error) = 0;

    static JpegWriter& shared();
    static void setShared(std::shared_ptr<JpegWriter> writer);
};

} // namespace kit
