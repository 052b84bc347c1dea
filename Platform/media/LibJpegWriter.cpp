/*
 * Encodes the bitmap in memory before opening the target, so a picture that is empty or cannot be
 * encoded leaves an existing file untouched.
 */
#include "Platform/media/LibJpegWriter.h"

#include "Platform/imaging/JpegEncoder.h"

#include <fstream>

namespace platform {

bool LibJpegWriter::writeJPEG(const kit::Bitmap& image, const std::filesystem::path& file,
                              std::string& error) {
    if (image.empty()) {
        error = "the picture has no pixels";
        return false;
    }
    const auto bytes = encodeJpeg(image, quality);
    if (!bytes) {
        error = "the picture could not be encoded";
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    // Closed before the check, so a failure to flush the last buffered bytes is reported too.
    out.close();
    if (!out) {
        error = "The file “" + file.filename().string() + "” couldn’t be saved.";
        return false;
    }
    return true;
}

} // namespace platform
