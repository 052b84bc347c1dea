#pragma once

#include "Kit/Services/FaceDetector.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace kit {

// Answers face-detection requests from a script: queued answers first, in order, then the
// default answer (one face in the middle of the picture). Remembers the sizes it was shown.
class FakeFaceDetector : public FaceDetector {
  public:
    FaceDetection detectFaces(const Image& image) override {
        seenSizes.push_back({image.width(), image.height()});
        if (answers.empty()) return defaultAnswer;
        FaceDetection answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    // A detection of `count` faces, side by side in the upper half of the picture.
    [[nodiscard]] static FaceDetection faces(int count) {
        FaceDetection detection;
        for (int i = 0; i < count; ++i)
            detection.faces.push_back(
                {0.1 + 0.8 * i / std::max(count, 1), 0.5, 0.8 / std::max(count, 1), 0.3, 1});
        return detection;
    }
    [[nodiscard]] static FaceDetection face(double x, double y, double width, double height) {
        return {std::nullopt, {{x, y, width, height, 1}}};
    }

    FaceDetection defaultAnswer = face(0.3, 0.3, 0.4, 0.4);
    std::deque<FaceDetection> answers;
    struct Size {
        int width, height;
    };
    std::vector<Size> seenSizes;
};

} // namespace kit
