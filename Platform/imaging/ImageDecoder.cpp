/*
 * Turns the bytes of a JPEG, PNG or WebP file into an RGB bitmap with an orientation, going over
 * the data twice. A small parse of the header first gives format, size and orientation, which lets
 * decode refuse an oversized picture before a library allocates pixels for it. The library for
 * that format then decodes the data, and a result still above the requested long side is shrunk by
 * area averaging. Pixels are not rotated here: a JPEG's EXIF orientation travels with the image,
 * while PNG and WebP keep the header's default.
 */
#include "Platform/imaging/ImageDecoder.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

namespace platform {

namespace {

using Bytes = std::span<const std::uint8_t>;

// These readers build integers byte by byte, so neither alignment nor the host's byte order
// matters. They check no bounds: the caller must know that the bytes exist.
std::uint32_t be16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}
std::uint32_t be32(const std::uint8_t* p) {
    return be16(p) << 16 | be16(p + 2);
}
std::uint32_t le16(const std::uint8_t* p) {
    return std::uint32_t(p[1]) << 8 | p[0];
}
std::uint32_t le24(const std::uint8_t* p) {
    return le16(p) | std::uint32_t(p[2]) << 16;
}
std::uint32_t le32(const std::uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

// Frame headers use 0xC0 to 0xCF, but 0xC4, 0xC8 and 0xCC in that range are other markers and hold
// no picture size.
bool isSof(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments after the two-byte start marker until a frame header gives the size. The
// orientation is picked up on the way, so an Exif segment counts only when it stands before the
// frame header, and the last of several wins.
std::optional<ImageDecoder::Header> jpegHeader(Bytes data) {
    ImageDecoder::Header header;
    header.format = ImageDecoder::Format::jpeg;
    int orientation = 1;
    std::size_t at = 2;
    while (at + 4 <= data.size()) {
        if (data[at] != 0xFF) return std::nullopt;
        while (at < data.size() && data[at] == 0xFF)
            ++at; // fill bytes
        if (at >= data.size()) return std::nullopt;
        const std::uint8_t marker = data[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;          // no frame header first
        if (at + 2 > data.size()) return std::nullopt;
        // The length counts its own two bytes, so less than 2 is damage and the payload is length
        // - 2. `at` stays on the length field, which makes `at += length` below land on the next
        // marker.
        const std::size_t length = be16(&data[at]);
        if (length < 2 || at + length > data.size()) return std::nullopt;
        const std::uint8_t* segment = &data[at + 2];
        const std::size_t segmentLength = length - 2;
        if (marker == 0xE1 && segmentLength > 6 && std::memcmp(segment, "Exif\0\0", 6) == 0)
            orientation = ImageDecoder::exifOrientation({segment + 6, segmentLength - 6});
        if (isSof(marker)) {
            // The payload starts with one precision byte, then height, then width. Bytes 08 0B D0
            // 0F C0 give height 3024 and width 4032.
            if (segmentLength < 5) return std::nullopt;
            header.height = int(be16(segment + 1));
            header.width = int(be16(segment + 3));
            header.orientation = kit::imageOrientationFromExif(orientation);
            return header;
        }
        at += length;
    }
    return std::nullopt;
}

std::optional<ImageDecoder::Header> pngHeader(Bytes data) {
    // The header chunk comes first in a PNG, so offsets are fixed: 8 signature bytes, 4 of length,
    // 4 of type, then width at 16 and height at 20.
    if (data.size() < 24 || std::memcmp(&data[12], "IHDR", 4) != 0) return std::nullopt;
    ImageDecoder::Header header;
    header.format = ImageDecoder::Format::png;
    const std::uint32_t width = be32(&data[16]), height = be32(&data[20]);
    // Larger values would turn negative in the int fields.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
    header.width = int(width);
    header.height = int(height);
    return header;
}

std::optional<ImageDecoder::Header> webpHeader(Bytes data) {
    // The payload starts at byte 20 and the furthest read below is its byte 9, at offset 29, hence
    // 30 bytes.
    if (data.size() < 30) return std::nullopt;
    ImageDecoder::Header header;
    header.format = ImageDecoder::Format::webp;
    const std::uint8_t* chunk = &data[12];
    const std::uint8_t* payload = &data[20];
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        // The extended header stores each canvas side less one in 24 bits: 1919 means 1920.
        header.width = int(le24(payload + 4)) + 1;
        header.height = int(le24(payload + 7)) + 1;
    } else if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        if (payload[3] != 0x9D || payload[4] != 0x01 || payload[5] != 0x2A) return std::nullopt;
        // Only the low 14 bits are the size; the upper two are a scaling hint.
        header.width = int(le16(payload + 6) & 0x3FFF);
        header.height = int(le16(payload + 8) & 0x3FFF);
    } else if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (payload[0] != 0x2F) return std::nullopt;
        // Both sides are packed less one, 14 bits each with the width lowest. For 640 x 480 the
        // value is 639 + 479 * 16384 = 7848575.
        const std::uint32_t bits = le32(payload + 1);
        header.width = int(bits & 0x3FFF) + 1;
        header.height = int((bits >> 14) & 0x3FFF) + 1;
    } else {
        return std::nullopt;
    }
    return header;
}

// libjpeg reports errors through a callback that must not return; it jumps back instead.
struct JpegErrors {
    // Must stay the first member: the callbacks get a pointer to this manager and cast it to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool dataEndedEarly = false;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
    // The text is built before the jump, because decodeJpeg destroys the decoder state as soon as
    // it lands.
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Replaces libjpeg's handler, which would print to stderr. Negative levels are warnings about
// damaged data; those not named below are ignored and decoding goes on.
void jpegMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    // Warnings that mean the data stops short: the rest of the picture would be filled with grey.
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
        errors->dataEndedEarly = true;
}

// Decodes into `out` (RGB, packed), at the coarsest DCT scale (1/8 to 8/8) that keeps the longer
// side at or above `limit` when it is not 0. Only plain data lives in this frame across setjmp.
bool decodeJpeg(Bytes data, int limit, kit::Bitmap& out, std::string& error) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.emit_message = jpegMessage;
    errors.message[0] = 0;
    JSAMPROW row = nullptr;
    // A later libjpeg error comes back here with a nonzero value, so this has to be set up before
    // the first call that can fail.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(row);
        error = std::string("JPEG decoding failed: ") + errors.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // libjpeg turns YCCK into CMYK but neither of them into RGB, so both are read as CMYK and
    // converted row by row below.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    info.scale_denom = 8;
    unsigned eighths = 8;
    // The first scale that reaches the limit wins. For 4032 x 3024 and limit 1000, 1/8 gives 504
    // and 2/8 gives 1008, so 2/8 is used and decode later trims 1008 to 1000. With no limit, or a
    // picture too small for it, 8/8 stays.
    for (unsigned candidate = 1; limit > 0 && candidate < 8; ++candidate) {
        info.scale_num = candidate;
        jpeg_calc_output_dimensions(&info);
        if (std::max(info.output_width, info.output_height) >= unsigned(limit)) {
            eighths = candidate;
            break;
        }
    }
    info.scale_num = eighths;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    // These are the sizes after scaling, so they can be smaller than the ones in the header.
    const int width = int(info.output_width), height = int(info.output_height);
    const int components = info.output_components;
    out.width = width;
    out.height = height;
    out.rgb.resize(std::size_t(width) * std::size_t(height) * 3);
    if (cmyk) row = static_cast<JSAMPROW>(std::malloc(std::size_t(width) * 4));
    // Each read moves output_scanline on by one row. The flag ends the loop at the first sign of
    // missing data, before more filler rows are produced.
    while (info.output_scanline < info.output_height && !errors.dataEndedEarly) {
        const int y = int(info.output_scanline);
        if (cmyk) {
            jpeg_read_scanlines(&info, &row, 1);
            // Photo editors store CMYK JPEGs inverted; the usual reading gives R = C·K / 255.
            std::uint8_t* target = out.pixel(0, y);
            for (int x = 0; x < width; ++x) {
                // The fourth byte is K. A stored C of 200 with K of 128 gives R = 200 * 128 / 255
                // = 100.
                const unsigned k = row[x * 4 + 3];
                for (int c = 0; c < 3; ++c)
                    target[x * 3 + c] = std::uint8_t(row[x * 4 + c] * k / 255);
            }
        } else {
            JSAMPROW target = out.pixel(0, y);
            jpeg_read_scanlines(&info, &target, 1);
        }
    }
    (void)components;
    // An early stop goes straight to destroy, since jpeg_finish_decompress raises an error while
    // rows are still unread.
    if (errors.dataEndedEarly) {
        jpeg_destroy_decompress(&info);
        std::free(row);
        error = "JPEG data ends early";
        return false;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(row);
    // Checked again because jpeg_finish_decompress reads on to the end marker and can itself find
    // the data cut short.
    if (errors.dataEndedEarly) {
        error = "JPEG data ends early";
        return false;
    }
    return true;
}

// libpng reads through this cursor; running past the end is an error, like a damaged chunk.
struct PngSource {
    Bytes data;
    std::size_t at = 0;
};

void pngRead(png_structp png, png_bytep target, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // `at` never passes the size, so the subtraction cannot wrap. png_error does not return, so
    // the copy runs only when enough bytes remain.
    if (length > source->data.size() - source->at) png_error(png, "data ends early");
    std::memcpy(target, source->data.data() + source->at, length);
    source->at += length;
}

// Drops libpng's text and jumps to the setjmp in decodePng; decode reports one fixed message for
// PNG and WebP failures.
void pngErrorExit(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Decodes into `out` (RGB, packed): palettes and grey are expanded, 16 bits reduced to 8 and an
// alpha channel dropped, as any photo becomes a plain RGB picture here. Only plain data lives in
// this frame across setjmp.
bool decodePng(Bytes data, kit::Bitmap& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorExit, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{data};
    png_bytep* volatile rows = nullptr; // set after setjmp, read after the jump
    // Errors from here on land in this block. `rows` is still null if the failure came before its
    // allocation, and freeing null does nothing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        return false;
    }
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // Multiplied in 64 bits, because 65536 x 65536 would wrap to 0 in 32 bits and pass the cap.
    if (std::uint64_t(width) * height > ImageDecoder::maximumPixelCount) png_error(png, "too large");
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);
    // Needed even for files without an alpha channel, since the expansion above can create one
    // from tRNS.
    png_set_strip_alpha(png);
    // colorType is the file's own type, read before the conversions. Palette types carry the
    // colour bit too, so only grey ones take this step.
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    // Makes the info describe the converted rows; the check below would otherwise see the file's
    // layout.
    png_read_update_info(png, info);
    // The rows of `out` hold exactly three bytes per pixel, so any other layout would write past
    // them.
    if (png_get_channels(png, info) != 3 || png_get_bit_depth(png, info) != 8)
        png_error(png, "unexpected layout");
    out.width = int(width);
    out.height = int(height);
    out.rgb.resize(std::size_t(width) * height * 3);
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!rows) png_error(png, "out of memory");
    // An interlaced picture is filled in several passes over all rows, so every row pointer has to
    // be ready before reading.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = out.pixel(0, int(y));
    png_read_image(png, rows);
    // Reads the chunks after the pixels, so a file cut off behind its last row fails as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    return true;
}

// Decodes the still picture of a WebP into `out` (RGB, packed; alpha dropped). The size is the
// bitstream's own, which is checked against the cap again: the container's may differ.
bool decodeWebp(Bytes data, kit::Bitmap& out) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) return false;
    // WebPDecodeRGBInto handles still pictures only, so animations are refused here.
    if (features.has_animation || features.width <= 0 || features.height <= 0) return false;
    if (std::uint64_t(features.width) * std::uint64_t(features.height) > ImageDecoder::maximumPixelCount)
        return false;
    out.width = features.width;
    out.height = features.height;
    out.rgb.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    return WebPDecodeRGBInto(data.data(), data.size(), out.rgb.data(), out.rgb.size(), int(out.stride())) !=
           nullptr;
}

} // namespace

// Searches only the first directory and answers 1 (upright) for a short, malformed or untagged
// block, so bad EXIF data does not make the picture fail.
int ImageDecoder::exifOrientation(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    auto u16 = [&](std::size_t at) { return little ? le16(&tiff[at]) : be16(&tiff[at]); };
    auto u32 = [&](std::size_t at) { return little ? le32(&tiff[at]) : be32(&tiff[at]); };
    if (u16(2) != 42) return 1;
    // The offset counts from the start of the TIFF block, not of the file.
    const std::size_t ifd = u32(4);
    if (ifd + 2 > tiff.size()) return 1;
    const std::size_t count = u16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        // Entries are 12 bytes long after a two-byte count: with the directory at 8, the third
        // entry (i = 2) starts at 34.
        const std::size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > tiff.size()) return 1;
        // Tag 0x0112 is the orientation and type 3 a 16-bit number. Such a value fills the first
        // two bytes of the value field in either byte order, so reading 16 bits at entry + 8 suits
        // both.
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
            const int value = int(u16(entry + 8));
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// The signature alone settles the format: when its parser fails, the others are not tried. Each
// length test stands before the comparison that needs those bytes.
std::optional<ImageDecoder::Header> ImageDecoder::readHeader(std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t pngMagic[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::optional<Header> header;
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        header = jpegHeader(data);
    else if (data.size() >= 8 && std::memcmp(data.data(), pngMagic, 8) == 0)
        header = pngHeader(data);
    else if (data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
             std::memcmp(&data[8], "WEBP", 4) == 0)
        header = webpHeader(data);
    // A zero side can come out of the JPEG and plain VP8 parsers; decode relies on both sides
    // being positive.
    if (header && (header->width <= 0 || header->height <= 0)) return std::nullopt;
    return header;
}

ImageDecoder::Result ImageDecoder::decode(std::span<const std::uint8_t> data, const Options& options) {
    auto header = readHeader(data);
    if (!header) return {std::nullopt, "not a JPEG, PNG or WebP picture"};
    // The cap applies to the full size in the header, even when a small result is asked for.
    const std::uint64_t pixels = std::uint64_t(header->width) * std::uint64_t(header->height);
    if (pixels > maximumPixelCount)
        return {std::nullopt, "picture too large: " + std::to_string(header->width) + " x " +
                                  std::to_string(header->height)};
    // Zero or a negative limit means full size, just like none.
    const int limit = options.maximumLongSide && *options.maximumLongSide > 0 ? *options.maximumLongSide : 0;

    kit::Bitmap bitmap;
    std::string error;
    if (header->format == Format::jpeg) {
        if (!decodeJpeg(data, limit, bitmap, error)) return {std::nullopt, error};
    } else {
        const bool decoded =
            header->format == Format::png ? decodePng(data, bitmap) : decodeWebp(data, bitmap);
        if (!decoded) return {std::nullopt, "picture data is damaged or ends early"};
    }

    const int decodedLong = std::max(bitmap.width, bitmap.height);
    if (limit > 0 && decodedLong > limit) {
        // 1008 x 756 with limit 1000 becomes 1000 x 750. The floor of 1 keeps thin pictures alive:
        // 5000 x 2 would otherwise round to a height of 0.
        const double scale = double(limit) / decodedLong;
        const int width = std::max(1, int(std::lround(bitmap.width * scale)));
        const int height = std::max(1, int(std::lround(bitmap.height * scale)));
        kit::Bitmap reduced = kit::Bitmap::black(width, height);
        cv::Mat source(bitmap.height, bitmap.width, CV_8UC3, bitmap.rgb.data());
        // Already has the requested size and type, so cv::resize writes into `reduced` instead of
        // allocating. `source` points into `bitmap`, which may be replaced only afterwards.
        cv::Mat target(height, width, CV_8UC3, reduced.rgb.data());
        cv::resize(source, target, target.size(), 0, 0, cv::INTER_AREA);
        bitmap = std::move(reduced);
    }
    return {kit::Image(std::move(bitmap), header->orientation), {}};
}

} // namespace platform
