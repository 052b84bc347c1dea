// Compares dlib's HOG frontal face detector with OpenCV's Haar cascades on the labelled sample
// photographs and on compositions made from them (groups, small faces, mirrored faces): faces
// found against faces expected, false ones, and milliseconds per picture of about 1000 pixels.
#include "Platform/imaging/DlibFaceDetector.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds eight pictures with a known number of faces, runs each through dlib's detector and
// through the cascades that could be loaded, and prints one row per picture, then the totals. Both
// sides get the same picture, dlib in RGB and the cascades in equalized grey. Results are scored
// by the number of faces, not by their positions.
struct Sample {
    std::string name;
    cv::Mat bgr;
    int faces;
};

// Colour mode yields three channels even for a grey file, which the three-channel canvas in
// compose needs. An unreadable file gives an empty picture here, and the resize in samples then
// throws.
cv::Mat load(const std::string& name) {
    return cv::imread(std::string(LUMO_SOURCE_DIR) + "/tests/platform_imaging/data/" + name,
                      cv::IMREAD_COLOR);
}

cv::Mat scaled(const cv::Mat& image, double factor) {
    cv::Mat out;
    // The empty size makes resize work out the result from the factors: a side of 512 becomes 1024
    // at 2.0 and 179 at 0.35. Area averaging suits shrinking, as it uses all the source pixels,
    // and cubic suits enlarging.
    cv::resize(image, out, {}, factor, factor, factor < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    return out;
}

// Places pictures on a grey canvas at the given positions.
cv::Mat compose(cv::Size size, const std::vector<std::pair<cv::Mat, cv::Point>>& parts) {
    cv::Mat canvas(size, CV_8UC3, cv::Scalar(128, 128, 128));
    for (const auto& [part, at] : parts) {
        cv::Rect area(at, part.size());
        // Cuts off what would reach past the right or bottom edge: a part 300 high placed at y =
        // 800 on a canvas of 1024 keeps its first 224 rows. Positions must not be negative, since
        // the crop starts at the part's own top left corner.
        area &= cv::Rect({0, 0}, size);
        part(cv::Rect({0, 0}, area.size())).copyTo(canvas(area));
    }
    return canvas;
}

std::vector<Sample> samples() {
    const cv::Mat astronaut = load("astronaut.jpg"), coffee = load("coffee.jpg"), cat = load("chelsea.jpg"),
                  camera = load("camera.jpg");
    cv::Mat mirrored;
    // Code 1 swaps left and right, which gives a second face with a different pixel pattern from
    // the same photograph.
    cv::flip(astronaut, mirrored, 1);
    std::vector<Sample> out;
    out.push_back({"astronaut", scaled(astronaut, 2.0), 1});
    out.push_back({"camera (face turned)", scaled(camera, 2.0), 1});
    out.push_back({"coffee", scaled(coffee, 2.0), 0});
    out.push_back({"cat", scaled(cat, 2.0), 0});
    out.push_back({"two side by side", compose({1024, 512}, {{astronaut, {0, 0}}, {mirrored, {512, 0}}}), 2});
    out.push_back({"group of four",
                   compose({1024, 1024}, {{astronaut, {0, 0}},
                                          {mirrored, {512, 0}},
                                          {scaled(astronaut, 0.6), {0, 560}},
                                          {scaled(mirrored, 0.45), {560, 600}}}),
                   4});
    out.push_back({"group with cat and coffee",
                   compose({1024, 1024}, {{astronaut, {0, 0}},
                                          {cat, {512, 40}},
                                          {coffee, {0, 560}},
                                          {scaled(mirrored, 0.5), {620, 620}}}),
                   2});
    out.push_back({"small face", compose({1024, 768}, {{scaled(astronaut, 0.35), {400, 300}}}), 1});
    return out;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    const auto all = samples();
    platform::DlibFaceDetector dlibDetector;
    struct Cascade {
        std::string name;
        cv::CascadeClassifier classifier;
    };
    std::vector<Cascade> cascades;
    for (const char* file : {"haarcascade_frontalface_default.xml", "haarcascade_frontalface_alt2.xml"}) {
        cv::CascadeClassifier classifier;
        // A cascade that does not load is left out, and the table simply has one column fewer. The
        // counters below are sized after this loop, so index i means the same cascade in each of
        // them.
        if (classifier.load(std::string("/usr/share/opencv4/haarcascades/") + file))
            cascades.push_back({file, classifier});
    }
    // Holds OpenCV to one thread, so its times do not depend on the number of cores.
    cv::setNumThreads(1);

    std::printf("%-28s %8s %16s", "picture", "expected", "dlib HOG (ms)");
    for (const auto& cascade : cascades)
        std::printf(" %38s", (cascade.name + " (ms)").c_str());
    std::printf("\n");
    int dlibMissed = 0, dlibFalse = 0;
    std::vector<int> haarMissed(cascades.size()), haarFalse(cascades.size());
    double dlibTime = 0;
    std::vector<double> haarTime(cascades.size());
    for (const auto& sample : all) {
        cv::Mat rgb;
        cv::cvtColor(sample.bgr, rgb, cv::COLOR_BGR2RGB);
        kit::Bitmap bitmap = kit::Bitmap::black(rgb.cols, rgb.rows);
        // This Mat is only a view of the bitmap's bytes. Size and type match, so copyTo fills them
        // in place instead of allocating, and rows lie packed at three bytes a pixel. It must
        // happen before the bitmap is moved into the image.
        rgb.copyTo(cv::Mat(rgb.rows, rgb.cols, CV_8UC3, bitmap.rgb.data()));
        const kit::Image image(std::move(bitmap));
        dlibDetector.detectFaces(image); // warm up
        auto start = std::chrono::steady_clock::now();
        const int found = int(dlibDetector.detectFaces(image).faces.size());
        const double ms = millisecondsSince(start);
        dlibTime += ms;
        // With 4 faces expected and 3 found, missed grows by 1 and false by 0; with 1 expected and
        // 2 found it is the other way round.
        dlibMissed += std::max(0, sample.faces - found);
        dlibFalse += std::max(0, found - sample.faces);
        std::printf("%-28s %8d %9d (%4.0f)", sample.name.c_str(), sample.faces, found, ms);
        cv::Mat grey;
        cv::cvtColor(sample.bgr, grey, cv::COLOR_BGR2GRAY);
        // Spreads the contrast before the clock starts; the RGB conversion for dlib is untimed
        // too, so the figures cover detection alone.
        cv::equalizeHist(grey, grey);
        for (std::size_t i = 0; i < cascades.size(); ++i) {
            std::vector<cv::Rect> faces;
            start = std::chrono::steady_clock::now();
            // Searches at sizes 10 percent apart, keeps a spot only with at least 3 neighbouring
            // hits, and ignores faces under 40 × 40 pixels.
            cascades[i].classifier.detectMultiScale(grey, faces, 1.1, 3, 0, {40, 40});
            const double haarMs = millisecondsSince(start);
            haarTime[i] += haarMs;
            haarMissed[i] += std::max(0, sample.faces - int(faces.size()));
            haarFalse[i] += std::max(0, int(faces.size()) - sample.faces);
            std::printf(" %31d (%4.0f)", int(faces.size()), haarMs);
        }
        std::printf("\n");
    }
    std::printf("\n%-24s missed %2d  false %2d  mean %5.1f ms\n", "dlib HOG", dlibMissed, dlibFalse,
                dlibTime / double(all.size()));
    for (std::size_t i = 0; i < cascades.size(); ++i)
        std::printf("%-24s missed %2d  false %2d  mean %5.1f ms\n", cascades[i].name.c_str(), haarMissed[i],
                    haarFalse[i], haarTime[i] / double(all.size()));
    return 0;
}
