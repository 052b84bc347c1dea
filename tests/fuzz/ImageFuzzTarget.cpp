// Fuzz entry for the image decoders that read pictures from outside: the server's (uploaded selfies,
// addresses to upscale) and the app's (photos from the library, downloaded pictures). Headers are
// read for everything; a picture is decoded when its header keeps it small, so a run spends its
// time on parsing rather than on allocating what a header claims.
#include "Platform/imaging/ImageDecoder.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/ImageCodec.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace {
constexpr std::uint64_t decodedPixelLimit = 1 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)server::ImageCodec::sniff(text);
    (void)server::ImageCodec::jpegComment(text);
    if (auto header = server::ImageCodec::readHeader(text);
        header && std::uint64_t(header->width) * std::uint64_t(header->height) <= decodedPixelLimit) {
        try {
            auto bitmap = server::ImageCodec::decode(text, decodedPixelLimit);
            (void)bitmap;
        } catch (const server::GenerationError&) {
            // Refused input is the expected outcome for most of what the fuzzer makes.
        }
    }

    std::span<const std::uint8_t> bytes(data, size);
    (void)platform::ImageDecoder::exifOrientation(bytes);
    if (auto header = platform::ImageDecoder::readHeader(bytes);
        header && std::uint64_t(header->width) * std::uint64_t(header->height) <= decodedPixelLimit) {
        (void)platform::ImageDecoder::decode(bytes);
        (void)platform::ImageDecoder::decode(bytes, {.maximumLongSide = 16});
    }
    return 0;
}
