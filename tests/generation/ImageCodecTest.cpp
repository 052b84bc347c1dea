/*
 * Checks the image codec on pictures made in memory: test patterns are encoded, then read back
 * whole, cut short or given a false size. Failures go through one helper that turns the thrown
 * GenerationError into its kind, so a test can tell bad input from a picture that is too large.
 * The tests share no state and can run in any order.
 */
#include "Server/generation/ImageCodec.h"
#include "Server/generation/GenerationError.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

using namespace server;
using server::testing::encoded;
using server::testing::testPattern;

namespace {

// Overwrites four bytes in place, most significant first; the caller makes sure that at + 4 stays
// within the string. 15000 is 0x3A98, so it is stored as 00 00 3A 98.
void setBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

GenerationError::Kind decodeFailure(const std::string& bytes) {
    try {
        (void)ImageCodec::decode(bytes);
    } catch (const GenerationError& e) {
        return e.kind();
    }
    // Reached only when decode returned normally. The failure is recorded here, and the kind
    // returned below merely gives the caller a value to compare.
    ADD_FAILURE() << "decoded without an error";
    return GenerationError::Kind::internal;
}

} // namespace

TEST(ImageCodec, ReadsSizeFromTheHeaderOfEachFormat) {
    // The sides differ so that a swap of width and height would show.
    cv::Mat picture = testPattern(40, 24);
    struct Case {
        std::string ext;
        ImageFormat format;
        std::vector<int> params;
    };
    const Case cases[] = {
        {".jpg", ImageFormat::jpeg, {}},
        {".png", ImageFormat::png, {}},
        {".webp", ImageFormat::webp, {cv::IMWRITE_WEBP_QUALITY, 80}},  // lossy: VP8
        {".webp", ImageFormat::webp, {cv::IMWRITE_WEBP_QUALITY, 101}}, // lossless: VP8L
    };
    for (const auto& c : cases) {
        std::string bytes = encoded(picture, c.ext, c.params);
        ASSERT_FALSE(bytes.empty()) << c.ext;
        auto header = ImageCodec::readHeader(bytes);
        ASSERT_TRUE(header) << c.ext;
        EXPECT_EQ(header->format, c.format);
        EXPECT_EQ(header->width, 40) << c.ext;
        EXPECT_EQ(header->height, 24) << c.ext;
        Bitmap decoded = ImageCodec::decode(bytes);
        EXPECT_EQ(decoded.width, 40);
        EXPECT_EQ(decoded.height, 24);
    }
}

TEST(ImageCodec, RefusesWhatIsNotAPicture) {
    // The last two begin like a JPEG and like the container WebP uses, but go no further. Their
    // lengths are given because the RIFF literal holds zero bytes, where a plain C string would
    // end.
    const std::string inputs[] = {"", "GIF89a......", "<html>not a picture</html>",
                                  std::string("\xFF\xD8", 2), std::string("RIFF\0\0\0\0WAVE", 12)};
    for (const auto& bytes : inputs) {
        EXPECT_EQ(ImageCodec::sniff(bytes), ImageFormat::unknown);
        EXPECT_EQ(decodeFailure(bytes), GenerationError::Kind::badInput);
    }
}

TEST(ImageCodec, RefusesAHugeClaimedSizeBeforeDecoding) {
    // A tiny PNG whose header claims 15000 × 15000: the decoder would allocate 675 MB for it.
    std::string png = encoded(testPattern(16, 16), ".png");
    // In a PNG the width follows the 8-byte signature and the header chunk's 4-byte length and
    // 4-byte type, so it starts at 16 and the height at 20.
    setBigEndian32(png, 16, 15000);
    setBigEndian32(png, 20, 15000);
    EXPECT_EQ(decodeFailure(png), GenerationError::Kind::tooLarge);

    // The same check with a caller's own cap.
    std::string jpeg = encoded(testPattern(64, 64), ".jpg");
    // The cap counts pixels and is inclusive: 4032 is one row short of the 4096 needed, while
    // exactly 4096 passes.
    EXPECT_THROW((void)ImageCodec::decode(jpeg, 63 * 64), GenerationError);
    EXPECT_NO_THROW((void)ImageCodec::decode(jpeg, 64 * 64));
}

TEST(ImageCodec, RefusesTruncatedFiles) {
    std::string jpeg = encoded(testPattern(128, 128), ".jpg", {cv::IMWRITE_JPEG_QUALITY, 95});
    std::string png = encoded(testPattern(128, 128), ".png");
    for (const auto& whole : {jpeg, png}) {
        ASSERT_NO_THROW((void)ImageCodec::decode(whole));
        std::string half = whole.substr(0, whole.size() / 2);
        EXPECT_EQ(decodeFailure(half), GenerationError::Kind::badInput);
        // Two bytes are just the JPEG end marker, or part of the checksum that closes a PNG, so a
        // file is refused even when its pixel data is all there.
        std::string almost = whole.substr(0, whole.size() - 2);
        EXPECT_EQ(decodeFailure(almost), GenerationError::Kind::badInput);
    }
}

TEST(ImageCodec, EncodedJpegSaysItIsAProceduralRender) {
    Bitmap b = server::testing::bitmapOf(testPattern(32, 32));
    std::string jpeg = ImageCodec::encodeJpeg(b, 90);
    EXPECT_EQ(ImageCodec::jpegComment(jpeg), ImageCodec::renderComment);
    Bitmap back = ImageCodec::decode(jpeg);
    EXPECT_EQ(back.width, 32);
    std::string png = ImageCodec::encodePng(b);
    EXPECT_EQ(ImageCodec::decode(png), b); // lossless
}
