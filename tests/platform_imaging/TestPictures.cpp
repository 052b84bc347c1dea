/*
 * Reads the sample photographs and converts them between OpenCV matrices, encoded bytes and kit
 * images. Matrices passed in and out hold RGB, and the channels are swapped only beside OpenCV's
 * codecs, which work in BGR. To imitate a camera file, storedForOrientation() arranges the pixels
 * and jpeg() writes the tag; both need the same orientation value for a decoder to recover the
 * scene.
 */
#include "TestPictures.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testpictures {

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Throwing names the missing file, where an empty buffer would only surface later as a
    // decoding failure.
    if (!in) throw std::runtime_error("missing test file " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string dataPath(const std::string& name) {
    return std::string(LUMO_SOURCE_DIR) + "/tests/platform_imaging/data/" + name;
}

cv::Mat loadRgb(const std::string& name) {
    cv::Mat bgr = cv::imread(dataPath(name), cv::IMREAD_COLOR);
    // imread reports failure by an empty matrix, not by an exception.
    if (bgr.empty()) throw std::runtime_error("cannot read " + name);
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

std::vector<std::uint8_t> encode(const cv::Mat& rgb, const std::string& extension) {
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    std::vector<std::uint8_t> out;
    cv::imencode(extension, bgr, out);
    return out;
}

std::vector<std::uint8_t> jpeg(const cv::Mat& rgb, int exifOrientation, int quality) {
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    std::vector<std::uint8_t> out;
    cv::imencode(".jpg", bgr, out, {cv::IMWRITE_JPEG_QUALITY, quality});
    if (exifOrientation == 0) return out;
    // APP1 "Exif": big-endian TIFF header, one IFD with the orientation tag.
    std::vector<std::uint8_t> tiff = {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
                                      0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, std::uint8_t(exifOrientation),
                                      0,    0,    0, 0,  0, 0};
    // The marker, two length bytes filled in below, and the identifier that precedes the TIFF
    // data.
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // The length counts its own two bytes but not the marker: 10 + 26 bytes make 36, so 34 is
    // written, high byte first.
    const std::size_t length = segment.size() - 2;
    segment[2] = std::uint8_t(length >> 8);
    segment[3] = std::uint8_t(length);
    // Offset 2 is just past the start-of-image marker, which has to stay first.
    out.insert(out.begin() + 2, segment.begin(), segment.end());
    return out;
}

cv::Mat storedForOrientation(const cv::Mat& upright, int exifOrientation) {
    cv::Mat out;
    // Each case is the inverse of the turn a viewer applies. Value 6 is viewed by turning
    // clockwise, so "da/eb/fc" is stored counterclockwise as "abc/def".
    switch (exifOrientation) {
    case 2:
        cv::flip(upright, out, 1);
        break;
    case 3:
        cv::rotate(upright, out, cv::ROTATE_180);
        break;
    case 4:
        cv::flip(upright, out, 0);
        break;
    case 5:
        cv::transpose(upright, out);
        break;
    case 6:
        cv::rotate(upright, out, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    case 7:
        cv::transpose(upright, out);
        // Flipping both axes after the transpose mirrors across the other diagonal, which is what
        // separates 7 from 5.
        cv::flip(out, out, -1);
        break;
    case 8:
        cv::rotate(upright, out, cv::ROTATE_90_CLOCKWISE);
        break;
    default:
        out = upright.clone();
    }
    return out;
}

kit::Image toImage(const cv::Mat& rgb) {
    kit::Bitmap bitmap = kit::Bitmap::black(rgb.cols, rgb.rows);
    // A header over the bitmap's own memory, so copyTo fills the bitmap directly. `rgb` must be
    // 8-bit with three channels: for another type copyTo would allocate new memory and leave the
    // bitmap black.
    cv::Mat target(rgb.rows, rgb.cols, CV_8UC3, bitmap.rgb.data());
    rgb.copyTo(target);
    return kit::Image(std::move(bitmap));
}

cv::Mat toMat(const kit::Image& image) {
    const kit::Bitmap& bitmap = *image.bitmap;
    // The matrix constructor wants a mutable pointer, though the pixels are only read. The clone
    // owns its memory, so the result may outlive the image.
    return cv::Mat(bitmap.height, bitmap.width, CV_8UC3, const_cast<std::uint8_t*>(bitmap.rgb.data()))
        .clone();
}

const char* verdictName(lumo::FaceCropResult::Kind kind) {
    using Kind = lumo::FaceCropResult::Kind;
    switch (kind) {
    case Kind::success:
        return "one face";
    case Kind::failure:
        return "detector failure";
    case Kind::notFound:
        return "no face";
    case Kind::multipleFaces:
        return "several faces";
    }
    return "?";
}

} // namespace testpictures
