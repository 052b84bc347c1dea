/*
 * Checks the public calls of Upscaler on small patterns: enlarged sizes, refused input, and
 * agreement between the JPEG route and the bitmap route. Pictures are compared by average
 * difference, with bounds loose enough for resampling and JPEG loss.
 */
#include "Server/generation/Upscaler.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/ImageCodec.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

using namespace server;
using server::testing::bitmapOf;
using server::testing::matOf;
using server::testing::testPattern;

TEST(Upscaler, EnlargesByTwoFourAndEight) {
    Bitmap source = bitmapOf(testPattern(48, 32));
    for (int scale : {2, 4, 8}) {
        Bitmap out = Upscaler::upscale(source, scale);
        EXPECT_EQ(out.width, 48 * scale);
        EXPECT_EQ(out.height, 32 * scale);
        // Reduced back, the enlargement matches its source closely.
        cv::Mat back, diff;
        // INTER_AREA averages each scale × scale block into one pixel, which brings the result
        // back to the size of the source for comparison.
        cv::resize(matOf(out), back, cv::Size(48, 32), 0, 0, cv::INTER_AREA);
        cv::absdiff(back, matOf(source), diff);
        cv::Scalar m = cv::mean(diff);
        EXPECT_LT((m[0] + m[1] + m[2]) / 3, 12.0) << scale;
    }
}

TEST(Upscaler, RefusesOtherScalesAndOversizedResults) {
    Bitmap source = bitmapOf(testPattern(16, 16));
    // 3 lies between accepted scales and 16 is the next power of two, so neither a range check nor
    // a power-of-two check alone would do.
    for (int scale : {0, 1, 3, 16, -2})
        EXPECT_THROW((void)Upscaler::upscale(source, scale), GenerationError) << scale;
    // A bitmap without pixels is refused even at a valid scale.
    EXPECT_THROW((void)Upscaler::upscale(Bitmap{}, 2), GenerationError);

    // 1025 × 1024 at ×8 is just past the 8192 × 8192 cap; the check comes before any allocation.
    Bitmap wide;
    // 1025 × 8 = 8200 is over the limit, while 1024 × 8 = 8192 just meets it. The three bytes of
    // pixels do not match the stated size, so the refusal must come before they are read.
    wide.width = 1025;
    wide.height = 1024;
    wide.pixels.resize(3);
    try {
        (void)Upscaler::upscale(wide, 8);
        FAIL() << "upscaled past the cap";
    } catch (const GenerationError& e) {
        EXPECT_EQ(e.kind(), GenerationError::Kind::tooLarge);
    }
}

TEST(Upscaler, StreamedJpegMatchesTheBitmapPath) {
    Bitmap source = bitmapOf(testPattern(40, 24));
    for (auto method : {Upscaler::Method::lanczos, Upscaler::Method::network})
        for (int scale : {2, 8}) {
            Upscaler::Options options;
            options.method = method;
            std::string jpeg = Upscaler::upscaleToJpeg(source, scale, 95, options);
            // A fallback would leave the resampling comment, so for the network method this also
            // shows that the network really ran.
            EXPECT_EQ(ImageCodec::jpegComment(jpeg), Upscaler::jpegComment(method, scale));
            Bitmap decoded = ImageCodec::decode(jpeg);
            Bitmap direct = Upscaler::upscale(source, scale, options);
            ASSERT_EQ(decoded.width, direct.width);
            ASSERT_EQ(decoded.height, direct.height);
            cv::Mat diff;
            cv::absdiff(matOf(decoded), matOf(direct), diff);
            cv::Scalar m = cv::mean(diff);
            // The tolerance covers JPEG loss at quality 95. Both sides were enlarged by the same
            // method.
            EXPECT_LT((m[0] + m[1] + m[2]) / 3, 4.0) << Upscaler::methodName(method) << " x" << scale;
        }
    EXPECT_THROW((void)Upscaler::upscaleToJpeg(source, 3), GenerationError);
}
