/*
 * Encodes a bitmap to JPEG in memory with OpenCV and then writes the bytes to the file. Failures,
 * OpenCV exceptions included, come back as false with the reason in `error`.
 */
#include "Platform/media/OpenCvJpegWriter.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>

namespace platform {

bool OpenCvJpegWriter::writeJPEG(const kit::Bitmap& image, const std::filesystem::path& file,
                                 std::string& error) {
    if (image.empty()) {
        error = "the picture has no pixels";
        return false;
    }
    try {
        // Wraps the caller's pixels without copying them; the const_cast only satisfies the
        // constructor, as cvtColor reads `rgb` and writes `bgr`.
        cv::Mat rgb(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
        cv::Mat bgr;
        cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
        std::vector<std::uint8_t> bytes;
        if (!cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, quality})) {
            error = "the picture could not be encoded";
            return false;
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        // Checked after close(), because buffered bytes may fail to reach the file only then.
        if (!out) {
            error = "The file “" + file.filename().string() + "” couldn’t be saved.";
            return false;
        }
        return true;
    } catch (const cv::Exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace platform
