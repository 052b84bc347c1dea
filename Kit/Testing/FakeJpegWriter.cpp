/*
 * Writes the picture's size as text where a JPEG would go, and remembers each file it reported as
 * written.
 */
#include "Kit/Testing/FakeJpegWriter.h"

#include <fstream>

namespace kit {

bool FakeJpegWriter::writeJPEG(const Bitmap& image, const std::filesystem::path& file, std::string& error) {
    if (failWrites) {
        error = "disk full";
        return false;
    }
    std::ofstream out(file, std::ios::binary);
    out << "JPEG " << image.width << "x" << image.height;
    // Checked after the output, because a stream that failed to open stays failed and ignores what
    // is written to it.
    if (!out) {
        error = "cannot open " + file.string();
        return false;
    }
    written_.push_back(file);
    return true;
}

std::shared_ptr<FakeJpegWriter> FakeJpegWriter::install() {
    auto fake = std::make_shared<FakeJpegWriter>();
    JpegWriter::setShared(fake);
    return fake;
}

} // namespace kit
