/*
 * Compresses a packed RGB bitmap to JPEG in memory. encodeJpeg passes compress a null pointer,
 * which makes libjpeg allocate the output and grow it as needed. The finished bytes are then
 * copied into a vector for the caller.
 */
#include "Platform/imaging/JpegEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace platform {

namespace {

// libjpeg reports errors through a callback that must not return; it jumps back instead.
struct EncoderErrors {
    // Must stay the first member, because encoderErrorExit casts the manager's address to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void encoderErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<EncoderErrors*>(info->err)->jump, 1);
}

// Only plain data lives in this frame across setjmp; the output buffer is libjpeg's (malloc).
bool compress(const kit::Bitmap& bitmap, int quality, unsigned char*& buffer, unsigned long& size) {
    jpeg_compress_struct info;
    EncoderErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = encoderErrorExit;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(bitmap.width);
    info.image_height = JDIMENSION(bitmap.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Takes the file's colour space from in_color_space, so that is set first; it also resets the
    // quality, so jpeg_set_quality follows.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 0, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(bitmap.width) * 3;
    while (info.next_scanline < info.image_height) {
        // libjpeg advances next_scanline with each row written. The const_cast only satisfies its
        // signature; the row is just read.
        JSAMPROW row = const_cast<JSAMPLE*>(bitmap.rgb.data() + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodeJpeg(const kit::Bitmap& bitmap, int quality) {
    if (bitmap.empty()) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = compress(bitmap, quality, buffer, size);
    std::optional<std::vector<std::uint8_t>> data;
    if (encoded && buffer) data.emplace(buffer, buffer + size);
    std::free(buffer);
    return data;
}

} // namespace platform
