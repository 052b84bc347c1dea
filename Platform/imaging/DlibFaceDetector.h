#pragma once

#include "Kit/Services/FaceDetector.h"

namespace platform {

// Frontal faces by dlib's HOG detector (built in, no model file). It finds faces from about
// 80 × 80 pixels upwards, so callers pass pictures of around 1000 pixels, where a selfie's face
// is far larger. Smaller pictures (a photo saved from the web, 512 pixels wide with a face of 50
// to 80) are enlarged before the search, so their faces pass that size. Safe to use from several
// threads (each thread keeps its own detector).
class DlibFaceDetector : public kit::FaceDetector {
  public:
    // Pictures whose longer side is below this are enlarged by a whole factor (at most
    // `maximumEnlargement`) to reach it; the boxes are reported for the picture as given.
    static constexpr int searchLongSide = 800;
    static constexpr int maximumEnlargement = 4;
    // The factor a picture of that longer side is enlarged by (1: as it is).
    [[nodiscard]] static int enlargementFor(int longSide);

    // Detections scoring below this are dropped. The detector's own cut, 0: raising it to 0.25
    // removed a weak false face on clothing in our trials but also lost half of the smaller faces
    // in group pictures, and a group picture taken for a one-face selfie is the worse mistake.
    static constexpr double minimumScore = 0;
    // The cut for enlarged pictures. Enlarging smooths the picture and the search then scores weak
    // false faces on clothing and backdrops (0.05 to 0.1 in our trials), while the faces of enlarged
    // web photos, single or in groups, scored 0.7 and more.
    static constexpr double enlargedMinimumScore = 0.3;

    kit::FaceDetection detectFaces(const kit::Image& image) override;
    [[nodiscard]] bool searchesConcurrently() const override { return true; }
};

} // namespace platform
