/*
 * Feeds the decoder encoded pictures built in memory and checks the pixels, sizes, orientation and
 * errors it returns. Intact JPEG, PNG and WebP data must come out as RGB, with the EXIF
 * orientation reported beside the pixels rather than applied to them. The failure tests start from
 * a valid file and damage it, or hand over bytes that were never a picture. Several of them also
 * call the header reader, to show whether a refusal comes from the header or from decoding the
 * pixels.
 */
#include "Platform/imaging/ImageDecoder.h"

#include "TestPictures.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>

#include <algorithm>
#include <stdexcept>

using platform::ImageDecoder;
using namespace testpictures;

namespace {

// Red holds x and green holds y, so swapped axes or channels change the picture. The casts wrap
// above 255, which the sizes used here stay below.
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
        // The L1 norm sums the differences over all three channels while total() counts pixels, so
        // dividing by total() and by 3 gives the mean error of one channel value.
        cv::Mat decoded = toMat(*result.image);
        // Lossy formats differ slightly, but red stays red: channel order is right.
        EXPECT_LT(cv::norm(decoded, rgb, cv::NORM_L1) / decoded.total() / 3, 6.0) << extension;
    }
}

TEST(ImageDecoder, RefusesDataThatIsNotAKnownPicture) {
    // The GIF entry has a genuine signature, so it shows that an unsupported format is refused as
    // well as plain noise.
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
    // Unequal sides make a swap of width and height visible.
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
    // The scan starts after the two-byte start marker and looks for FF C0, the baseline frame
    // header. After the marker come two length bytes and one precision byte, so height sits at i +
    // 5 and width at i + 7, high byte first: 0x4E20 is 20000. The loop bound keeps i + 8 inside
    // the data.
    for (std::size_t i = 2; i + 9 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xC0) {
            data[i + 5] = 0x4E, data[i + 6] = 0x20; // height 20000
            data[i + 7] = 0x4E, data[i + 8] = 0x20; // width 20000
            break;
        }
    // Reading the header still succeeds and reports the claimed size; the cap of pixels is applied
    // by decode, which must name it in the error.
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
        // The whole file has to decode first, otherwise a failure after the cut would prove
        // nothing about truncation.
        ASSERT_TRUE(ImageDecoder::decode(data).image) << extension;
        data.resize(data.size() * 2 / 3);
        auto result = ImageDecoder::decode(data);
        EXPECT_FALSE(result.image) << extension << " cut to two thirds decoded anyway";
    }
}

TEST(ImageDecoder, ReadsEveryExifOrientation) {
    const cv::Mat rgb = gradient(40, 20);
    // Indexed by EXIF value minus one, so value 6 expects right and value 8 expects left.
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
    // Values outside 1 to 8 fall back to upright instead of failing the decode.
    EXPECT_EQ(ImageDecoder::decode(jpeg(rgb, 9)).image->orientation, kit::ImageOrientation::up);
}

TEST(ImageDecoder, DecodesLargeJpegsAtAReducedScaleKeepingTheLongSideAtTheLimit) {
    struct Case {
        int width, height, limit, expectedWidth, expectedHeight;
    };
    // JPEG can be decoded at eighths of its size. For 4000 × 3000 and a limit of 1024, 2/8 would
    // give a long side of 1000, already below the limit, so 3/8 is the smallest usable scale and
    // an ordinary resize covers the rest from 1500 to 1024.
    const Case cases[] = {
        {4000, 3000, 1024, 1024, 768}, // DCT scale 3/8 gives 1500 × 1125, then reduced
        {3000, 4000, 1024, 768, 1024},
        {2048, 1536, 1024, 1024, 768}, // exactly 1/2
        {800, 600, 1024, 800, 600},    // never enlarged
    };
    for (const auto& c : cases) {
        // A flat colour survives any reduction, so the middle pixel can be compared closely; the
        // tolerance of 4 allows for JPEG loss. Red and blue differ widely, which would expose
        // swapped channels.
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

namespace {

// A PNG written by libpng's simple writer: `format` is one of its PNG_FORMAT_* layouts; a
// colormap makes a palette PNG (with tRNS when the colormap has alpha).
std::vector<std::uint8_t> pngOf(int width, int height, png_uint_32 format,
                                const std::vector<std::uint8_t>& pixels,
                                const std::vector<std::uint8_t>& colormap = {}) {
    // Zeroing the structure matters: libpng expects its opaque pointer to be null before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = format;
    // The colormap is a flat byte list, so entries are bytes divided by channels: 6 bytes of RGB
    // make 2 entries, 12 bytes of RGBA make 3.
    if (!colormap.empty())
        image.colormap_entries = png_uint_32(colormap.size() / PNG_IMAGE_SAMPLE_CHANNELS(format));
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call writes the file. The
    // row stride of 0 means rows are tightly packed.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0,
                              colormap.empty() ? nullptr : colormap.data());
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0,
                                   colormap.empty() ? nullptr : colormap.data()))
        throw std::runtime_error(image.message);
    out.resize(size);
    return out;
}

} // namespace

TEST(ImageDecoder, DecodesEveryPngLayoutToPlainRgb) {
    // Two opaque pixels of known colour in each file: red-ish and a grey.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::uint8_t first[3], second[3];
    };
    cv::Mat grey(1, 2, CV_8UC1);
    grey.at<std::uint8_t>(0, 0) = 30, grey.at<std::uint8_t>(0, 1) = 200;
    // Multiplying by 257 repeats the byte in both halves of the 16-bit sample, 250 becoming
    // 0xFAFA, so reducing it to 8 bits gives back exactly 250.
    cv::Mat deep(1, 2, CV_16UC3); // BGR, as OpenCV writes it
    deep.at<cv::Vec3w>(0, 0) = {20 * 257, 120 * 257, 250 * 257};
    deep.at<cv::Vec3w>(0, 1) = {60 * 257, 60 * 257, 60 * 257};
    cv::Mat withAlpha(1, 2, CV_8UC4); // BGRA
    withAlpha.at<cv::Vec4b>(0, 0) = {20, 120, 250, 255};
    withAlpha.at<cv::Vec4b>(0, 1) = {60, 60, 60, 255};
    auto written = [](const cv::Mat& mat) {
        std::vector<std::uint8_t> out;
        cv::imencode(".png", mat, out);
        return out;
    };
    // The first palette case stores indices 1, 0 against a colormap that lists grey first, so the
    // pixels come out right only if the indices are looked up. In the transparent palette no pixel
    // uses the third entry; its zero alpha is what makes libpng write a tRNS chunk.
    const Case cases[] = {
        {"grey", written(grey), {30, 30, 30}, {200, 200, 200}},
        {"16-bit RGB", written(deep), {250, 120, 20}, {60, 60, 60}},
        {"RGBA", written(withAlpha), {250, 120, 20}, {60, 60, 60}},
        {"grey and alpha", pngOf(2, 1, PNG_FORMAT_GA, {30, 255, 200, 255}), {30, 30, 30}, {200, 200, 200}},
        {"palette",
         pngOf(2, 1, PNG_FORMAT_RGB_COLORMAP, {1, 0}, {60, 60, 60, 250, 120, 20}),
         {250, 120, 20},
         {60, 60, 60}},
        {"palette with transparency",
         pngOf(2, 1, PNG_FORMAT_RGBA_COLORMAP, {0, 1}, {250, 120, 20, 255, 60, 60, 60, 255, 0, 0, 0, 0}),
         {250, 120, 20},
         {60, 60, 60}},
    };
    for (const auto& c : cases) {
        auto header = ImageDecoder::readHeader(c.data);
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->format, ImageDecoder::Format::png) << c.name;
        auto result = ImageDecoder::decode(c.data);
        ASSERT_TRUE(result.image) << c.name << ": " << result.error;
        const kit::Bitmap& bitmap = *result.image->bitmap;
        ASSERT_EQ(bitmap.width, 2) << c.name;
        ASSERT_EQ(bitmap.height, 1) << c.name;
        ASSERT_FALSE(bitmap.empty()) << c.name;
        // PNG is lossless, so the values must match exactly, with no tolerance.
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(bitmap.pixel(0, 0)[channel], c.first[channel]) << c.name << " channel " << channel;
            EXPECT_EQ(bitmap.pixel(1, 0)[channel], c.second[channel]) << c.name << " channel " << channel;
        }
    }
}

TEST(ImageDecoder, DamagedPngAndWebpDataFailWithAClearError) {
    const cv::Mat rgb = loadRgb("astronaut.jpg");
    auto png = encode(rgb, ".png");
    // A flipped byte inside the first image data chunk: its checksum no longer matches.
    const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    ASSERT_NE(idat, png.end());
    // The match points at the chunk's type, whose four bytes precede the data, so this changes
    // data byte 96 and leaves the header chunk untouched.
    idat[100] ^= 0xFF;
    auto webp = encode(rgb, ".webp");
    // The bitstream after the container's header replaced by noise.
    for (std::size_t i = 40; i < webp.size(); ++i)
        webp[i] = std::uint8_t(i * 131);
    for (const auto* data : {&png, &webp}) {
        ASSERT_TRUE(ImageDecoder::readHeader(*data)) << "the header itself is intact";
        auto result = ImageDecoder::decode(*data);
        EXPECT_FALSE(result.image);
        EXPECT_EQ(result.error, "picture data is damaged or ends early");
    }
}
