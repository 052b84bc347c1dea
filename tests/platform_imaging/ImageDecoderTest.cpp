#include "Platform/imaging/ImageDecoder.h"

#include "TestPictures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using platform::ImageDecoder;
using namespace testpictures;

namespace {

cv::Mat gradient(int width, int height) {
    cv::Mat rgb(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.at<cv::Vec3b>(y, x) = {std::uint8_t(x), std::uint8_t(y), 200};
    return rgb;
}

} // namespace

TEST(ImageDecoder, DecodesJpegPngAndWebpToTheSameRgbPixels) {
    const cv::Mat rgb = loadRgb("astronaut.jpg");
    for (const std::string extension : {".jpg", ".png", ".webp"}) {
        auto result = ImageDecoder::decode(encode(rgb, extension));
        ASSERT_TRUE(result.image) << extension << ": " << result.error;
        ASSERT_EQ(result.image->width(), 512);
        cv::Mat decoded = toMat(*result.image);
        // Lossy formats differ slightly, but red stays red: channel order is right.
        EXPECT_LT(cv::norm(decoded, rgb, cv::NORM_L1) / decoded.total() / 3, 6.0) << extension;
    }
}

TEST(ImageDecoder, RefusesDataThatIsNotAKnownPicture) {
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {'h', 'e', 'l', 'l', 'o'},
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
        {0xFF, 0xD8, 0xFF},                                         // JPEG magic alone
        {0xFF, 0xD8, 0xFF, 0xD9},                                   // no frame header
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}, // PNG cut inside IHDR
    };
    for (const auto& data : cases) {
        EXPECT_FALSE(ImageDecoder::readHeader(data)) << data.size();
        EXPECT_FALSE(ImageDecoder::decode(data).image) << data.size();
    }
}

TEST(ImageDecoder, ReadsSizesFromHeadersOfEveryFormat) {
    const cv::Mat rgb = gradient(123, 45);
    for (const std::string extension : {".jpg", ".png", ".webp"}) {
        auto header = ImageDecoder::readHeader(encode(rgb, extension));
        ASSERT_TRUE(header) << extension;
        EXPECT_EQ(header->width, 123) << extension;
        EXPECT_EQ(header->height, 45) << extension;
    }
}

TEST(ImageDecoder, RefusesAPictureAboveThePixelCapBeforeDecoding) {
    // A valid small JPEG whose frame header is rewritten to claim 20000 × 20000 pixels.
    auto data = jpeg(gradient(16, 16));
    for (std::size_t i = 2; i + 9 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xC0) {
            data[i + 5] = 0x4E, data[i + 6] = 0x20; // height 20000
            data[i + 7] = 0x4E, data[i + 8] = 0x20; // width 20000
            break;
        }
    auto header = ImageDecoder::readHeader(data);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 20000);
    auto result = ImageDecoder::decode(data);
    EXPECT_FALSE(result.image);
    EXPECT_NE(result.error.find("too large"), std::string::npos) << result.error;
}

TEST(ImageDecoder, TruncatedFilesFailInsteadOfComingOutHalfGrey) {
    const cv::Mat rgb = loadRgb("astronaut.jpg");
    for (const std::string extension : {".jpg", ".png", ".webp"}) {
        auto data = encode(rgb, extension);
        ASSERT_TRUE(ImageDecoder::decode(data).image) << extension;
        data.resize(data.size() * 2 / 3);
        auto result = ImageDecoder::decode(data);
        EXPECT_FALSE(result.image) << extension << " cut to two thirds decoded anyway";
    }
}

TEST(ImageDecoder, ReadsEveryExifOrientation) {
    const cv::Mat rgb = gradient(40, 20);
    const kit::ImageOrientation expected[] = {kit::ImageOrientation::up,
                                              kit::ImageOrientation::upMirrored,
                                              kit::ImageOrientation::down,
                                              kit::ImageOrientation::downMirrored,
                                              kit::ImageOrientation::leftMirrored,
                                              kit::ImageOrientation::right,
                                              kit::ImageOrientation::rightMirrored,
                                              kit::ImageOrientation::left};
    for (int value = 1; value <= 8; ++value) {
        auto result = ImageDecoder::decode(jpeg(rgb, value));
        ASSERT_TRUE(result.image) << value;
        EXPECT_EQ(result.image->orientation, expected[value - 1]) << "EXIF value " << value;
        EXPECT_EQ(result.image->bitmap->width, 40) << "the stored pixels are not turned by decoding";
    }
    EXPECT_EQ(ImageDecoder::decode(jpeg(rgb, 9)).image->orientation, kit::ImageOrientation::up);
}

TEST(ImageDecoder, DecodesLargeJpegsAtAReducedScaleKeepingTheLongSideAtTheLimit) {
    struct Case {
        int width, height, limit, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {4000, 3000, 1024, 1024, 768}, // DCT scale 1/2 gives 2000 × 1500, then reduced
        {3000, 4000, 1024, 768, 1024},
        {2048, 1536, 1024, 1024, 768}, // exactly 1/2
        {800, 600, 1024, 800, 600},    // never enlarged
    };
    for (const auto& c : cases) {
        cv::Mat rgb(c.height, c.width, CV_8UC3, cv::Scalar(10, 120, 240));
        ImageDecoder::Options options;
        options.maximumLongSide = c.limit;
        auto result = ImageDecoder::decode(jpeg(rgb), options);
        ASSERT_TRUE(result.image) << result.error;
        EXPECT_EQ(result.image->bitmap->width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(result.image->bitmap->height, c.expectedHeight) << c.width << "x" << c.height;
        const auto* pixel = result.image->bitmap->pixel(c.expectedWidth / 2, c.expectedHeight / 2);
        EXPECT_NEAR(pixel[0], 10, 4);
        EXPECT_NEAR(pixel[2], 240, 4);
    }
}

TEST(ImageDecoder, SurvivesCorruptExifBlocks) {
    // Offsets pointing past the end, absurd entry counts, wrong byte-order marks.
    const std::vector<std::vector<std::uint8_t>> blocks = {
        {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF0},
        {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF},
        {'X', 'X', 0, 42, 0, 0, 0, 8, 0, 1},
        {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 77, 0, 0},
    };
    for (const auto& block : blocks)
        EXPECT_EQ(ImageDecoder::exifOrientation(block), 1);
}
