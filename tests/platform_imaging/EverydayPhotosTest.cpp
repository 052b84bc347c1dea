// Photos the way people have them, through the real library, decoder, upright redraw and face
// detector: phone photos of 12 and 48 megapixels stored turned with an EXIF orientation, small
// pictures saved from the web, and the group photos and empty scenes that must be refused.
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

// The sample face, cropped around its box with room for hair and chin, and the box's width in
// the crop, found once by the detector itself.
struct FaceTile {
    cv::Mat pixels;
    double faceWidth = 0;
};

const FaceTile& sampleFace() {
    static const FaceTile tile = [] {
        const cv::Mat astronaut = loadRgb("astronaut.jpg");
        platform::DlibFaceDetector detector;
        const auto found = detector.detectFaces(toImage(astronaut));
        if (found.faces.size() != 1) throw std::runtime_error("the sample face is not found");
        const auto& face = found.faces.front();
        const double w = face.width * astronaut.cols, h = face.height * astronaut.rows;
        const double x = face.x * astronaut.cols, y = (1 - face.y) * astronaut.rows - h;
        const cv::Rect around = cv::Rect(int(x - 0.6 * w), int(y - 0.7 * h), int(2.2 * w), int(2.4 * h)) &
                                cv::Rect(0, 0, astronaut.cols, astronaut.rows);
        return FaceTile{astronaut(around).clone(), w};
    }();
    return tile;
}

// A scene of width × height on the coffee photo, with faces of the given widths side by side.
cv::Mat scene(int width, int height, const std::vector<int>& faceWidths) {
    cv::Mat canvas;
    cv::resize(loadRgb("coffee.jpg"), canvas, {width, height}, 0, 0, cv::INTER_LINEAR);
    const FaceTile& face = sampleFace();
    const int slot = width / int(std::max<std::size_t>(faceWidths.size(), 1));
    for (std::size_t i = 0; i < faceWidths.size(); ++i) {
        cv::Mat tile;
        const double scale = faceWidths[i] / face.faceWidth;
        cv::resize(face.pixels, tile, {}, scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
        const int left = int(i) * slot + (slot - tile.cols) / 2, top = (height - tile.rows) / 2;
        tile.copyTo(canvas(cv::Rect(left, top, tile.cols, tile.rows)));
    }
    return canvas;
}

} // namespace

TEST(EverydayPhotos, SmallPicturesAreEnlargedForTheSearchAndLargeOnesAreNot) {
    EXPECT_EQ(platform::DlibFaceDetector::enlargementFor(512), 2);
    EXPECT_EQ(platform::DlibFaceDetector::enlargementFor(300), 3);
    EXPECT_EQ(platform::DlibFaceDetector::enlargementFor(100), 4);
    EXPECT_EQ(platform::DlibFaceDetector::enlargementFor(800), 1);
    EXPECT_EQ(platform::DlibFaceDetector::enlargementFor(1024), 1);
    EXPECT_EQ(platform::DlibFaceDetector::enlargementFor(0), 1);
}

TEST(EverydayPhotos, PhoneAndWebPhotosWithOneFacePassAndGroupsOrEmptyScenesDoNot) {
    struct Case {
        std::string file;
        int width, height;
        std::vector<int> faces;
        int exifOrientation;
        Kind expected;
    };
    const std::vector<Case> cases = {
        {"phone-12mp-turned.jpg", 4032, 3024, {800}, 6, Kind::success},
        {"phone-48mp-upside-down.jpg", 8064, 6048, {1600}, 3, Kind::success},
        {"phone-12mp-group-of-three.jpg", 4032, 3024, {600, 600, 600}, 8, Kind::multipleFaces},
        {"web-512-face-80.jpg", 512, 384, {80}, 0, Kind::success},
        {"web-512-face-48.jpg", 512, 384, {48}, 0, Kind::success},
        {"web-512-two-faces.jpg", 512, 384, {80, 80}, 0, Kind::multipleFaces},
        {"web-512-no-face.jpg", 512, 384, {}, 0, Kind::notFound},
    };
    const fs::path folder = fs::path(LUMO_BINARY_DIR) / "everyday_photos";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<kit::PhotoPickerResult> picked;
    for (const auto& c : cases) {
        const cv::Mat upright = scene(c.width, c.height, c.faces);
        const auto bytes = c.exifOrientation
                               ? jpeg(storedForOrientation(upright, c.exifOrientation), c.exifOrientation)
                               : jpeg(upright);
        std::ofstream(folder / c.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        picked.push_back({c.file});
    }
    kit::PhotoLibrary::setShared(std::make_shared<platform::FolderPhotoLibrary>(folder));
    kit::ImageProcessing::setShared(std::make_shared<platform::OpenCvImageProcessing>());
    kit::FaceDetector::setShared(std::make_shared<platform::DlibFaceDetector>());

    lumo::PhotoChecker checker;
    ASSERT_FALSE(checker.loadPickedPhotos(picked));
    ASSERT_EQ(checker.fetchedAssets.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        const auto& photo = checker.fetchedAssets[i]->asset;
        // Upright, landscape as taken, at most the working size.
        EXPECT_EQ(photo.orientation, kit::ImageOrientation::up);
        EXPECT_GT(photo.width(), photo.height());
        EXPECT_LE(photo.width(), lumo::PhotoChecker::workingLongSide);
        const auto verdict = checker.faceTest(photo, lumo::PhotoChecker::faceMargin);
        EXPECT_EQ(verdict.kind, cases[i].expected)
            << "got " << verdictName(verdict.kind) << ", expected " << verdictName(cases[i].expected);
        // The faces searched for while the pick loaded give the check run the same verdict.
        const auto& faces = checker.fetchedAssets[i]->faces;
        ASSERT_TRUE(faces) << "the real detector searches while the pick loads";
        EXPECT_EQ(checker.faceTest(photo, lumo::PhotoChecker::faceMargin, *faces).kind, cases[i].expected);
    }
    kit::PhotoLibrary::setShared(nullptr);
    kit::ImageProcessing::setShared(nullptr);
    kit::FaceDetector::setShared(nullptr);
    fs::remove_all(folder);
}
