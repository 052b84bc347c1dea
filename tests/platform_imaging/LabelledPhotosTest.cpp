// The labelled sample photographs, and pictures made from them, through the real library,
// decoder, upright redraw and face detector, as the photo checker sees them.
#include "Lumo/headshot/PhotoChecker.h"
#include "Platform/imaging/DlibFaceDetector.h"
#include "Platform/imaging/OpenCvImageProcessing.h"
#include "Platform/photos/FolderPhotoLibrary.h"

#include "TestPictures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Kind = lumo::FaceCropResult::Kind;
using namespace testpictures;

namespace {

// One photograph as encoded bytes, with the name it is stored under and the verdict the detector
// must reach.
struct Labelled {
    std::string file;
    std::vector<std::uint8_t> data;
    Kind expected;
};

// Makes the whole set in memory from three sample files. Derived pictures are encoded again, so
// each one still passes through the decoder.
std::vector<Labelled> labelledSet() {
    const cv::Mat astronaut = loadRgb("astronaut.jpg");
    cv::Mat mirrored, sideways, large, pair;
    cv::flip(astronaut, mirrored, 1);
    // Joining side by side needs equal heights and pixel types, which a mirrored copy has.
    cv::hconcat(astronaut, mirrored, pair);
    cv::rotate(astronaut, sideways, cv::ROTATE_90_CLOCKWISE);
    cv::resize(astronaut, large, {2100, 2100}, 0, 0, cv::INTER_CUBIC);
    std::vector<Labelled> set = {
        {"astronaut.jpg", readFile(dataPath("astronaut.jpg")), Kind::success},
        {"coffee.jpg", readFile(dataPath("coffee.jpg")), Kind::notFound},
        {"cat.jpg", readFile(dataPath("chelsea.jpg")), Kind::notFound},
        {"two-faces.jpg", jpeg(pair), Kind::multipleFaces},
        {"two-faces.png", encode(pair, ".png"), Kind::multipleFaces},
        // Turned pixels with no orientation tag: the face lies on its side and is not seen.
        {"sideways-untagged.jpg", jpeg(sideways), Kind::notFound},
        // Decoded at a reduced scale, then brought down to the working size.
        {"large.jpg", jpeg(large), Kind::success},
        {"astronaut.webp", encode(astronaut, ".webp"), Kind::success},
    };
    // Value 8 stores the same clockwise-turned pixels as sideways-untagged.jpg, so the tag alone
    // changes the verdict from no face to one face.
    for (int orientation : {3, 5, 6, 8})
        set.push_back({"exif-" + std::to_string(orientation) + ".jpg",
                       jpeg(storedForOrientation(astronaut, orientation), orientation), Kind::success});
    return set;
}

} // namespace

TEST(LabelledPhotos, TheRealDetectorGivesTheExpectedVerdicts) {
    const fs::path folder = fs::path(LUMO_BINARY_DIR) / "labelled_photos";
    // The folder name is the same on each run, so files left by an earlier one are removed first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto set = labelledSet();
    std::vector<kit::PhotoPickerResult> picked;
    for (const auto& photo : set) {
        // The stream is a temporary: it is flushed and closed at the end of the statement, before
        // the library reads the file.
        std::ofstream(folder / photo.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(photo.data.data()), std::streamsize(photo.data.size()));
        picked.push_back({photo.file});
    }
    // The services are installed before the checker is created, because it is handed none of them
    // directly.
    kit::PhotoLibrary::setShared(std::make_shared<platform::FolderPhotoLibrary>(folder));
    kit::ImageProcessing::setShared(std::make_shared<platform::OpenCvImageProcessing>());
    kit::FaceDetector::setShared(std::make_shared<platform::DlibFaceDetector>());

    lumo::PhotoChecker checker;
    ASSERT_FALSE(checker.loadPickedPhotos(picked));
    // The loop below pairs assets with labels by index. One photograph dropped in loading would
    // shift all later verdicts, so the counts must match first.
    ASSERT_EQ(checker.fetchedAssets.size(), set.size());
    for (std::size_t i = 0; i < set.size(); ++i) {
        const auto& asset = *checker.fetchedAssets[i];
        // Loading must already have turned the pixels and brought the long side down to the
        // working size; the detector gets the asset as it is.
        EXPECT_EQ(asset.asset.orientation, kit::ImageOrientation::up);
        EXPECT_LE(std::max(asset.asset.width(), asset.asset.height()), lumo::PhotoChecker::workingLongSide);
        const auto verdict = checker.faceTest(asset.asset, lumo::PhotoChecker::faceMargin);
        // A wrong verdict is recorded without stopping, so one run reports every photograph that
        // fails.
        EXPECT_EQ(verdict.kind, set[i].expected) << set[i].file << ": got " << verdictName(verdict.kind)
                                                 << ", expected " << verdictName(set[i].expected);
        // A crop is required only with a single face; the other verdicts promise none.
        if (verdict.kind == Kind::success) {
            EXPECT_TRUE(verdict.crop.hasBitmap());
        }
    }
    // The shared services outlive this test, so they are cleared for whatever runs next in the
    // same process.
    kit::PhotoLibrary::setShared(nullptr);
    kit::ImageProcessing::setShared(nullptr);
    kit::FaceDetector::setShared(nullptr);
}
