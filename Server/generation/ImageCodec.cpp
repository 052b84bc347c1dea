/*
 * Recognises JPEG, PNG and WebP pictures from their bytes, measures them from the header and
 * converts between file bytes and bitmaps through OpenCV. Decoding runs as a chain in which each
 * step relies on the one before: sniff the format, read the size, compare it with the pixel limit,
 * look for the file's end mark, and only then let OpenCV allocate and decode. The header walkers
 * work on raw offsets, so a length check stands before the reads. Encoding goes the other way, and
 * a JPEG gets a comment segment spliced in that can be read back later.
 */
#include "Server/generation/ImageCodec.h"

#include "Server/generation/BitmapMat.h"
#include "Server/generation/GenerationError.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace server {
namespace {

// The cast to an unsigned byte comes before widening because char may be signed: byte 0xFF would
// otherwise become -1 and fill the upper bits. These readers check no bounds, so the caller must
// have made sure that the bytes exist.
std::uint32_t be16(std::string_view b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 8) | std::uint8_t(b[at + 1]);
}
std::uint32_t be32(std::string_view b, std::size_t at) {
    return (be16(b, at) << 16) | be16(b, at + 2);
}
std::uint32_t le16(std::string_view b, std::size_t at) {
    return std::uint8_t(b[at]) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8);
}
std::uint32_t le24(std::string_view b, std::size_t at) {
    return le16(b, at) | (std::uint32_t(std::uint8_t(b[at + 2])) << 16);
}

bool isSOF(std::uint8_t marker) {
    // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

struct JpegLayout {
    int width = 0;
    int height = 0;
    std::size_t scanStart = 0; // first byte after the first SOS header
};

// Hops from segment to segment by their length fields until the first SOS header, picking up the
// size from the SOF segment on the way. Gives nullopt when a byte that should start a marker is
// not 0xFF, when a length runs past the end, or when the data stops before a scan.
std::optional<JpegLayout> jpegLayout(std::string_view b) {
    JpegLayout layout;
    // Skips the two-byte SOI marker, which the caller has already recognised through sniff.
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (std::uint8_t(b[at]) != 0xFF) return std::nullopt;
        std::uint8_t marker = std::uint8_t(b[at + 1]);
        // Markers may be preceded by extra 0xFF bytes. Moving one byte instead of two lets the
        // next 0xFF be tried as the marker's start.
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // SOI, the restart markers and TEM stand alone without a length field, so reading one here
        // would take the following marker for a length.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        std::size_t length = be16(b, at + 2);
        // The length counts its own two bytes, so less than 2 is malformed. The second test keeps
        // the whole segment inside the buffer, which the fixed offsets below rely on.
        if (length < 2 || at + 2 + length > b.size()) return std::nullopt;
        if (isSOF(marker)) {
            if (length < 7) return std::nullopt;
            // After marker and length comes one byte of sample precision, then height before
            // width: FF C0 00 11 08 02 00 03 00 gives height 512 and width 768.
            layout.height = int(be16(b, at + 5));
            layout.width = int(be16(b, at + 7));
        }
        if (marker == 0xDA) {
            // A scan without a frame header before it has no size to report.
            if (layout.width == 0) return std::nullopt;
            layout.scanStart = at + 2 + length;
            return layout;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// After the first scan begins, 0xFF in entropy-coded data is always followed by 0x00 or a restart
// marker, so the first other marker that follows is a real one; a complete file ends in EOI.
bool jpegHasEnd(std::string_view b, std::size_t scanStart) {
    // Searches backwards from the last byte. The bound keeps i - 1 at or after scanStart, so an FF
    // D9 inside an earlier segment, such as an embedded thumbnail, does not count as the end.
    for (std::size_t i = b.size(); i-- > scanStart + 1;) {
        if (std::uint8_t(b[i - 1]) == 0xFF && std::uint8_t(b[i]) == 0xD9) return true;
        // Only zero padding or nothing may follow EOI; look back a little for it.
        if (b.size() - i > 4096) break;
    }
    return false;
}

// The closing chunk is a four-byte length, the type IEND and a four-byte checksum, so in an
// unpadded file the type sits exactly 8 bytes before the end. The search starts there and goes
// back as far as 64 bytes from the end, which tolerates a few trailing bytes.
bool pngHasEnd(std::string_view b) {
    static constexpr char iend[] = {'I', 'E', 'N', 'D'};
    std::size_t limit = b.size() >= 64 ? b.size() - 64 : 0;
    for (std::size_t i = b.size() >= 8 ? b.size() - 8 : 0; i + 4 <= b.size() && i >= limit; --i) {
        if (std::memcmp(b.data() + i, iend, 4) == 0) return true;
        // With a file under 64 bytes the limit is 0, and decrementing an unsigned 0 would wrap
        // round and read outside the buffer.
        if (i == 0) break;
    }
    return false;
}

std::string addJpegComment(const std::vector<uchar>& encoded, std::string_view comment) {
    std::string out(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    if (comment.empty() || out.size() < 2) return out;
    // The segment's length field has 16 bits and includes itself, so text and 2 must stay within
    // 65535. A 36-character comment gives length 38, written as FF FE 00 26.
    std::string_view text = comment.substr(0, 65000);
    std::size_t length = text.size() + 2;
    std::string segment;
    segment.push_back(char(0xFF));
    segment.push_back(char(0xFE));
    segment.push_back(char((length >> 8) & 0xFF));
    segment.push_back(char(length & 0xFF));
    segment.append(text);
    // Offset 2 is directly behind SOI, ahead of the encoder's own segments, so jpegComment meets
    // this one first.
    out.insert(2, segment);
    return out;
}

} // namespace

ImageFormat ImageCodec::sniff(std::string_view b) {
    if (b.size() >= 3 && std::uint8_t(b[0]) == 0xFF && std::uint8_t(b[1]) == 0xD8 &&
        std::uint8_t(b[2]) == 0xFF)
        return ImageFormat::jpeg;
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return ImageFormat::png;
    if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return ImageFormat::webp;
    return ImageFormat::unknown;
}

std::optional<ImageHeader> ImageCodec::readHeader(std::string_view b) {
    ImageHeader header{sniff(b), 0, 0};
    switch (header.format) {
    case ImageFormat::jpeg: {
        auto layout = jpegLayout(b);
        if (!layout) return std::nullopt;
        header.width = layout->width;
        header.height = layout->height;
        break;
    }
    case ImageFormat::png:
        if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
        // Larger values would turn negative in the conversion to int.
        if (be32(b, 16) > 0x7FFFFFFF || be32(b, 20) > 0x7FFFFFFF) return std::nullopt;
        header.width = int(be32(b, 16));
        header.height = int(be32(b, 20));
        break;
    case ImageFormat::webp: {
        // 30 bytes cover the furthest read of the three layouts below, which ends at byte 29.
        if (b.size() < 30) return std::nullopt;
        std::string_view chunk = b.substr(12, 4);
        if (chunk == "VP8 ") {
            // Frame tag (3 bytes), start code 9D 01 2A, then 14-bit width and height.
            if (std::uint8_t(b[23]) != 0x9D || std::uint8_t(b[24]) != 0x01 || std::uint8_t(b[25]) != 0x2A)
                return std::nullopt;
            header.width = int(le16(b, 26) & 0x3FFF);
            header.height = int(le16(b, 28) & 0x3FFF);
        } else if (chunk == "VP8L") {
            if (std::uint8_t(b[20]) != 0x2F) return std::nullopt;
            // Width and height are each stored minus one in 14 bits, lowest bits first: 512 x 256
            // is 511 | (255 << 14).
            std::uint32_t bits =
                std::uint32_t(std::uint8_t(b[21])) | (std::uint32_t(std::uint8_t(b[22])) << 8) |
                (std::uint32_t(std::uint8_t(b[23])) << 16) | (std::uint32_t(std::uint8_t(b[24])) << 24);
            header.width = int((bits & 0x3FFF) + 1);
            header.height = int(((bits >> 14) & 0x3FFF) + 1);
        } else if (chunk == "VP8X") {
            // The extended header holds the canvas size, again minus one, in 24 bits each.
            header.width = int(le24(b, 24) + 1);
            header.height = int(le24(b, 27) + 1);
        } else {
            return std::nullopt;
        }
        break;
    }
    case ImageFormat::unknown:
        return std::nullopt;
    }
    if (header.width <= 0 || header.height <= 0) return std::nullopt;
    return header;
}

Bitmap ImageCodec::decode(std::string_view bytes, std::size_t maxPixels) {
    using Kind = GenerationError::Kind;
    ImageFormat format = sniff(bytes);
    if (format == ImageFormat::unknown)
        throw GenerationError(Kind::badInput, "not a JPEG, PNG or WebP picture");
    auto header = readHeader(bytes);
    if (!header) throw GenerationError(Kind::badInput, "the picture's header is broken");
    // Both sides are positive ints, so their product fits a 64-bit size_t.
    if (std::size_t(header->width) * std::size_t(header->height) > maxPixels)
        throw GenerationError(Kind::tooLarge, "the picture is " + std::to_string(header->width) + " x " +
                                                  std::to_string(header->height) + " pixels, more than " +
                                                  std::to_string(maxPixels) + " allowed");
    // The layout can be dereferenced unchecked, as readHeader has just succeeded on the same bytes
    // through the same function.
    if (format == ImageFormat::jpeg && !jpegHasEnd(bytes, jpegLayout(bytes)->scanStart))
        throw GenerationError(Kind::badInput, "the JPEG picture is truncated");
    if (format == ImageFormat::png && !pngHasEnd(bytes))
        throw GenerationError(Kind::badInput, "the PNG picture is truncated");

    // Wraps the bytes without copying them. The const_cast only satisfies cv::Mat's constructor,
    // since imdecode reads its input.
    cv::Mat raw(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
    cv::Mat decoded = cv::imdecode(raw, cv::IMREAD_COLOR);
    // A decoded size that differs from the header is refused, so the size held against the limit
    // is also the size handed back.
    if (decoded.empty() || decoded.cols != header->width || decoded.rows != header->height)
        throw GenerationError(Kind::badInput, "the picture cannot be decoded");
    return toBitmap(decoded);
}

std::string ImageCodec::encodeJpeg(const Bitmap& bitmap, int quality, std::string_view comment) {
    if (bitmap.empty()) throw GenerationError(GenerationError::Kind::internal, "nothing to encode");
    std::vector<uchar> out;
    std::vector<int> params{cv::IMWRITE_JPEG_QUALITY, std::clamp(quality, 1, 100)};
    if (!cv::imencode(".jpg", asMat(bitmap), out, params))
        throw GenerationError(GenerationError::Kind::internal, "JPEG encoding failed");
    return addJpegComment(out, comment);
}

std::string ImageCodec::encodePng(const Bitmap& bitmap) {
    if (bitmap.empty()) throw GenerationError(GenerationError::Kind::internal, "nothing to encode");
    std::vector<uchar> out;
    if (!cv::imencode(".png", asMat(bitmap), out, {cv::IMWRITE_PNG_COMPRESSION, 6}))
        throw GenerationError(GenerationError::Kind::internal, "PNG encoding failed");
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

std::string ImageCodec::jpegComment(std::string_view b) {
    if (sniff(b) != ImageFormat::jpeg) return {};
    std::size_t at = 2;
    while (at + 4 <= b.size() && std::uint8_t(b[at]) == 0xFF) {
        std::uint8_t marker = std::uint8_t(b[at + 1]);
        std::size_t length = be16(b, at + 2);
        if (length < 2 || at + 2 + length > b.size() || marker == 0xDA) break;
        if (marker == 0xFE) return std::string(b.substr(at + 4, length - 2));
        at += 2 + length;
    }
    return {};
}

} // namespace server
