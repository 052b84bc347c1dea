#include "Platform/imaging/DlibFaceDetector.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <exception>
#include <sstream>
#include <string>

namespace platform {

// dlib's detector in its plain serialised form, generated at build time.
extern const unsigned char frontalFaceModel[];
extern const std::size_t frontalFaceModelSize;

namespace {

// Read once per process: dlib's own get_frontal_face_detector() unpacks a compressed copy, which
// takes a quarter of a second or more; this takes milliseconds. Threads copy it (detectors keep
// scratch state while searching).
const dlib::frontal_face_detector& frontalFaceModelDetector() {
    static const dlib::frontal_face_detector model = [] {
        dlib::frontal_face_detector detector;
        std::istringstream in(
            std::string(reinterpret_cast<const char*>(frontalFaceModel), frontalFaceModelSize));
        dlib::deserialize(detector, in);
        return detector;
    }();
    return model;
}

} // namespace

int DlibFaceDetector::enlargementFor(int longSide) {
    if (longSide <= 0 || longSide >= searchLongSide) return 1;
    return std::min(maximumEnlargement, (searchLongSide + longSide - 1) / longSide);
}

kit::FaceDetection DlibFaceDetector::detectFaces(const kit::Image& image) {
    if (!image.hasBitmap()) return kit::FaceDetection::failed("The picture has no pixels.");
    if (image.orientation != kit::ImageOrientation::up)
        return kit::FaceDetection::failed("The picture is not upright.");
    try {
        thread_local dlib::frontal_face_detector detector = frontalFaceModelDetector();
        const kit::Bitmap& bitmap = *image.bitmap;
        const cv::Mat rgb(bitmap.height, bitmap.width, CV_8UC3, const_cast<std::uint8_t*>(bitmap.rgb.data()));
        cv::Mat grey;
        cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
        const int factor = enlargementFor(std::max(bitmap.width, bitmap.height));
        if (factor > 1) cv::resize(grey, grey, {}, factor, factor, cv::INTER_LINEAR);
        const dlib::cv_image<unsigned char> view(grey);
        std::vector<dlib::rect_detection> found;
        detector(view, found, factor > 1 ? enlargedMinimumScore : minimumScore);
        kit::FaceDetection detection;
        // Boxes are relative to the searched picture, which is the given one at `factor` times its size.
        const double width = grey.cols, height = grey.rows;
        for (const auto& face : found) {
            const auto& r = face.rect;
            kit::FaceObservation observation;
            observation.width = double(r.width()) / width;
            observation.height = double(r.height()) / height;
            observation.x = double(r.left()) / width;
            // dlib counts rows from the top; the box's origin is its lower-left corner.
            observation.y = 1.0 - double(r.top() + long(r.height())) / height;
            observation.confidence = face.detection_confidence;
            detection.faces.push_back(observation);
        }
        return detection;
    } catch (const std::exception& error) {
        return kit::FaceDetection::failed(error.what());
    }
}

} // namespace platform
