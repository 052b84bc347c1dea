/*
 * Cuts one square face picture out of a selfie, using an OpenCV cascade when one could be loaded
 * and a fixed region otherwise. The constructor picks the cascade once; crop then detects on a
 * reduced grey copy, maps the largest hit back to full size and scales the square to the output
 * side. The detector is the only shared state, and its mutex lets several threads call crop.
 */
#include "Server/generation/FaceCropper.h"

#include "Server/generation/BitmapMat.h"
#include "Server/generation/GenerationError.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <mutex>

namespace server {

// Defined here so that the header needs no OpenCV.
struct FaceCropper::Detector {
    cv::CascadeClassifier cascade;
    std::mutex mutex; // CascadeClassifier::detectMultiScale is not documented as thread-safe
};

FaceCropper::FaceCropper(std::filesystem::path cascade) {
    std::vector<std::filesystem::path> candidates;
    if (!cascade.empty()) candidates.push_back(cascade);
    candidates.insert(candidates.end(),
                      {"/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
                       "/usr/share/opencv/haarcascades/haarcascade_frontalface_default.xml",
                       "/usr/local/share/opencv4/haarcascades/haarcascade_frontalface_default.xml"});
    // The first file that exists and loads wins. If none does, detector_ stays null and crop uses
    // its fallback.
    for (const auto& path : candidates) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        auto detector = std::make_unique<Detector>();
        if (detector->cascade.load(path.string())) {
            detector_ = std::move(detector);
            break;
        }
    }
}

// Must stay in this file: unique_ptr can destroy Detector only where the type is complete.
FaceCropper::~FaceCropper() = default;

bool FaceCropper::hasDetector() const {
    return detector_ != nullptr;
}

FaceCropper::Crop FaceCropper::crop(const Bitmap& selfie) const {
    if (selfie.empty()) throw GenerationError(GenerationError::Kind::badInput, "an empty selfie");
    cv::Mat image = asMat(selfie);
    const int W = image.cols, H = image.rows;
    Crop result;
    cv::Rect2d face;
    if (detector_) {
        // Detect on a reduced copy: faces in selfies are large, and the cascade's cost grows with area.
        double scale = std::min(1.0, 480.0 / std::max(W, H));
        cv::Mat small, gray;
        cv::resize(image, small, cv::Size(), scale, scale, cv::INTER_AREA);
        cv::cvtColor(small, gray, cv::COLOR_BGR2GRAY);
        cv::equalizeHist(gray, gray);
        std::vector<cv::Rect> found;
        {
            std::lock_guard lock(detector_->mutex);
            int minSide = std::max(24, int(std::min(gray.cols, gray.rows) * 0.08));
            detector_->cascade.detectMultiScale(gray, found, 1.1, 4, 0, cv::Size(minSide, minSide));
        }
        if (!found.empty()) {
            auto largest =
                *std::max_element(found.begin(), found.end(),
                                  [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
            face = cv::Rect2d(largest.x / scale, largest.y / scale, largest.width / scale,
                              largest.height / scale);
            result.detected = true;
        }
    }
    cv::Rect square;
    if (result.detected) {
        // Room around the face for hair and chin.
        double s = std::max(face.width, face.height) * 1.7;
        cv::Point2d c(face.x + face.width / 2, face.y + face.height / 2);
        // Limiting the side to the picture keeps W - s and H - s from going negative, which
        // std::clamp needs for its upper bound. A 1000-pixel face wants a side of 1700.
        s = std::min({s, double(W), double(H)});
        square = cv::Rect(int(std::clamp(c.x - s / 2, 0.0, W - s)), int(std::clamp(c.y - s / 2, 0.0, H - s)),
                          int(s), int(s));
    } else {
        // The fallback is centred across and about 38% down: in 3000 x 4000 the side is 2100, the
        // left edge 450 and the top about 470.
        int s = int(std::min(W, H) * 0.7);
        square = cv::Rect((W - s) / 2, std::max(0, int(H * 0.38 - s / 2.0)), s, s);
    }
    square &= cv::Rect(0, 0, W, H);
    cv::Mat out;
    cv::resize(image(square), out, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    result.face = toBitmap(out);
    return result;
}

} // namespace server
