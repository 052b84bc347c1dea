/*
 * Checks upright redraw, cropping, square fitting and JPEG encoding on pictures whose right answer
 * is known beforehand. Small pictures carry one letter per pixel, so a result reads back as rows
 * of text and a wrong turn shows as wrong spelling. Redraw and crop run the OpenCV and the
 * software implementation against the same expected rows, which keeps the two in agreement; square
 * fitting and JPEG encoding are checked on OpenCV alone. Photographs that pass through JPEG lose
 * some detail, so they are compared by mean channel error against a tolerance.
 */
#include "Kit/Services/ImageProcessingSoftware.h"
#include "Platform/imaging/ImageDecoder.h"
#include "Platform/imaging/OpenCvImageProcessing.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <string>

using kit::ImageOrientation;

namespace {

// A picture whose pixels are letters: the first channel holds the letter.
kit::Image letters(const std::vector<std::string>& rows, ImageOrientation orientation) {
    // The width is taken from the first row alone, so there must be at least one row and no later
    // row may be shorter. {"abc", "def"} gives a bitmap 3 wide and 2 high.
    kit::Bitmap bitmap = kit::Bitmap::black(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            bitmap.pixel(x, y)[0] = std::uint8_t(rows[y][x]);
    return kit::Image(std::move(bitmap), orientation);
}

// Reverses letters() by reading the first channel back as characters. The image must have a
// bitmap, since it is dereferenced unchecked.
std::vector<std::string> lettersOf(const kit::Image& image) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.bitmap->height; ++y) {
        rows.emplace_back();
        for (int x = 0; x < image.bitmap->width; ++x)
            rows.back() += char(image.bitmap->pixel(x, y)[0]);
    }
    return rows;
}

// Quarter turns swap the sides, so the 3x2 "abc/def" becomes three rows of two. For `right`, each
// stored column read from the bottom up is a row: "a" over "d" gives "da".
struct OrientationCase {
    ImageOrientation orientation;
    std::vector<std::string> upright;
};

// What a camera's stored "abc/def" looks like once turned upright for each orientation.
const OrientationCase orientationCases[] = {
    {ImageOrientation::up, {"abc", "def"}},
    {ImageOrientation::upMirrored, {"cba", "fed"}},
    {ImageOrientation::down, {"fed", "cba"}},
    {ImageOrientation::downMirrored, {"def", "abc"}},
    {ImageOrientation::leftMirrored, {"ad", "be", "cf"}},
    {ImageOrientation::right, {"da", "eb", "fc"}},
    {ImageOrientation::rightMirrored, {"fc", "eb", "da"}},
    {ImageOrientation::left, {"cf", "be", "ad"}},
};

} // namespace

TEST(UprightRedraw, TurnsEveryOrientationUprightInBothImplementations) {
    platform::OpenCvImageProcessing opencv;
    for (const auto& c : orientationCases) {
        const kit::Image stored = letters({"abc", "def"}, c.orientation);
        auto reference = kit::ImageProcessingSoftware::uprightImage(stored);
        auto fast = opencv.uprightImage(stored);
        // Both results are dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(reference && fast);
        // Comparing whole rows checks the size too: a picture left unturned would have two rows
        // where three are expected.
        EXPECT_EQ(lettersOf(*reference), c.upright) << int(c.orientation);
        EXPECT_EQ(lettersOf(*fast), c.upright) << int(c.orientation);
        // The turn is now in the pixels; a tag left at its old value would make the next reader
        // turn them again.
        EXPECT_EQ(fast->orientation, ImageOrientation::up);
    }
}

TEST(UprightRedraw, UpIsReturnedUnchangedAndNoBitmapGivesNothing) {
    platform::OpenCvImageProcessing opencv;
    const kit::Image up = letters({"ab"}, ImageOrientation::up);
    EXPECT_EQ(opencv.uprightImage(up)->bitmap, up.bitmap); // the same pixels, not a copy
    // A default image has no bitmap, and both implementations answer that with an empty result,
    // not a blank picture.
    EXPECT_FALSE(opencv.uprightImage(kit::Image{}));
    EXPECT_FALSE(kit::ImageProcessingSoftware::uprightImage(kit::Image{}));
}

TEST(UprightRedraw, ExifCopiesOfAPhotoComeOutLikeTheOriginal) {
    platform::OpenCvImageProcessing opencv;
    const cv::Mat original = testpictures::loadRgb("astronaut.jpg");
    for (int value = 1; value <= 8; ++value) {
        // The same value arranges the pixels and is written as the tag, so decoding and redrawing
        // should undo it. Quality 95 keeps compression loss well below the tolerance.
        auto data = testpictures::jpeg(testpictures::storedForOrientation(original, value), value, 95);
        auto decoded = platform::ImageDecoder::decode(data).image;
        ASSERT_TRUE(decoded);
        auto upright = opencv.uprightImage(*decoded);
        ASSERT_TRUE(upright);
        const cv::Mat result = testpictures::toMat(*upright);
        // cv::norm needs matrices of equal size, so this must hold before the comparison.
        ASSERT_EQ(result.size(), original.size()) << value;
        // The L1 norm sums the absolute differences of all three channels and total() counts
        // pixels, so the quotient is the mean error per channel on the 0 to 255 scale.
        EXPECT_LT(cv::norm(result, original, cv::NORM_L1) / result.total() / 3, 5.0) << "EXIF " << value;
    }
}

TEST(Crop, ClipsToTheBitmapLikeThePlatform) {
    platform::OpenCvImageProcessing opencv;
    const kit::Image image = letters({"abcd", "efgh", "ijkl"}, ImageOrientation::up);
    struct Case {
        kit::ImageRect rect;
        std::vector<std::string> expected; // empty: no crop
    };
    // Traced on the 4x3 picture: {-5, -5, 7, 7} ends at 2 on both axes and is cut to columns 0-1
    // and rows 0-1. {2.5, 0.5, 10, 1} covers y from 0.5 to 1.5, which widens to rows 0-1, while x
    // starts at column 2 and stops at the right edge. {3, 2, -2, -1} runs backwards to (1, 1), so
    // it equals the first case. A NaN width gives no crop.
    const Case cases[] = {
        {{1, 1, 2, 1}, {"fg"}},
        {{-5, -5, 7, 7}, {"ab", "ef"}},    // hangs over the top-left corner
        {{2.5, 0.5, 10, 1}, {"cd", "gh"}}, // fractions widen to whole pixels
        {{3, 2, -2, -1}, {"fg"}},          // negative size: the mirrored rectangle
        {{10, 10, 5, 5}, {}},              // outside
        {{1, 1, 0, 0}, {}},                // empty
        {{0, 0, std::nan(""), 1}, {}},
    };
    for (const auto& c : cases) {
        auto fast = opencv.croppedImage(image, c.rect);
        auto reference = kit::ImageProcessingSoftware::croppedImage(image, c.rect);
        if (c.expected.empty()) {
            EXPECT_FALSE(fast);
            EXPECT_FALSE(reference);
            // There are no pixels to read when no crop is expected.
            continue;
        }
        ASSERT_TRUE(fast && reference) << c.rect.x << "," << c.rect.y;
        EXPECT_EQ(lettersOf(*fast), c.expected);
        EXPECT_EQ(lettersOf(*reference), c.expected);
    }
}

TEST(AspectFitSquare, FitsTheWholePictureCentredOnBlack) {
    platform::OpenCvImageProcessing opencv;
    struct Case {
        int width, height;
        int x, y, w, h; // where the picture lands
    };
    // 2000x1000 is scaled by 1024/2000 to 1024x512, and the 512 rows left over are split into 256
    // above and 256 below. 600x1200 does the same with its columns.
    const Case cases[] = {
        {2000, 1000, 0, 256, 1024, 512},
        {600, 1200, 256, 0, 512, 1024},
        {300, 300, 0, 0, 1024, 1024}, // enlarged
    };
    for (const auto& c : cases) {
        cv::Mat white(c.height, c.width, CV_8UC3, cv::Scalar(255, 255, 255));
        auto square = opencv.aspectFitSquare(testpictures::toImage(white), 1024);
        ASSERT_TRUE(square);
        const cv::Mat out = testpictures::toMat(*square);
        ASSERT_EQ(out.cols, 1024);
        ASSERT_EQ(out.rows, 1024);
        cv::Mat grey;
        // The source is white, so one channel tells picture from border, and countNonZero accepts
        // a single channel only.
        cv::extractChannel(out, grey, 0);
        // The count fixes the area and the two opposite corners fix its place, so a shifted or
        // partly filled picture fails.
        EXPECT_EQ(cv::countNonZero(grey), c.w * c.h) << c.width << "x" << c.height;
        EXPECT_EQ(grey.at<std::uint8_t>(c.y, c.x), 255);
        EXPECT_EQ(grey.at<std::uint8_t>(c.y + c.h - 1, c.x + c.w - 1), 255);
    }
    // An oriented picture is squared as seen.
    auto turned = opencv.aspectFitSquare(letters({"ab"}, ImageOrientation::right), 4);
    // Turned upright, "ab" is 1 wide and 2 high. In a square of 4 it becomes 2x4 starting at
    // column 1, so column 0 stays black.
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->bitmap->pixel(1, 0)[0], 'a');
    EXPECT_EQ(turned->bitmap->pixel(0, 0)[0], 0);
}

TEST(JpegData, EncodesAtTheHighestQualityAndDecodesBack) {
    platform::OpenCvImageProcessing opencv;
    const cv::Mat rgb = testpictures::loadRgb("astronaut.jpg");
    auto best = opencv.jpegData(testpictures::toImage(rgb), 1.0);
    auto low = opencv.jpegData(testpictures::toImage(rgb), 0.3);
    ASSERT_TRUE(best && low);
    // Shows that the quality argument reaches the encoder: with it ignored, both sizes would be
    // equal.
    EXPECT_GT(best->size(), low->size() * 2);
    auto back = platform::ImageDecoder::decode(*best).image;
    ASSERT_TRUE(back);
    EXPECT_LT(cv::norm(testpictures::toMat(*back), rgb, cv::NORM_L1) / rgb.total() / 3, 2.0);
    EXPECT_FALSE(opencv.jpegData(kit::Image{}, 1.0));
}
