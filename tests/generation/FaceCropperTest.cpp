/*
 * Runs FaceCropper on two decoded pictures, a generated pattern and a photograph, and checks the
 * detected flag and the size of the square it returns. The crop must have the same fixed side
 * whether or not a face was found.
 */
#include "Server/generation/FaceCropper.h"
#include "Server/generation/ImageCodec.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace server;

TEST(FaceCropper, FallsBackToTheUpperCentreWithoutAFace) {
    FaceCropper cropper;
    auto crop = cropper.crop(server::testing::bitmapOf(server::testing::testPattern(300, 400)));
    EXPECT_FALSE(crop.detected);
    EXPECT_EQ(crop.face.width, FaceCropper::side);
    EXPECT_EQ(crop.face.height, FaceCropper::side);
}

// A real photograph from Debian's dlib documentation, when the package is installed.
TEST(FaceCropper, FindsTheFaceInAPhotograph) {
    const std::filesystem::path photo = "/usr/share/doc/libdlib19.1/examples/faces/2008_002506.jpg";
    FaceCropper cropper;
    // Without the detector the crop would fall back to detected == false, so the test skips
    // instead of failing.
    if (!cropper.hasDetector() || !std::filesystem::exists(photo))
        GTEST_SKIP() << "no cascade or sample photo";
    std::ifstream in(photo, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto crop = cropper.crop(ImageCodec::decode(bytes.str()));
    EXPECT_TRUE(crop.detected);
    EXPECT_EQ(crop.face.width, FaceCropper::side);
}
