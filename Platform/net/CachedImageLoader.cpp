/*
 * Loads a picture by address on a work queue and hands the bitmap or an error text to the
 * completion. A file address is read in place; other addresses are tried in the disk cache first,
 * then fetched, decoded and stored under a name hashed from the address. The tasks work on copies
 * of the address and paths and share only the cache folder on disk.
 */
#include "Platform/net/CachedImageLoader.h"

#include "Kit/Dispatch/WorkQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Paths.h"
#include "Platform/imaging/ImageDecoder.h"
#include "Platform/imaging/OpenCvImageProcessing.h"
#include "Platform/net/HttpFetch.h"
#include "Platform/net/LocalFileURL.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace platform {

namespace {

struct Loaded {
    std::shared_ptr<const kit::Bitmap> bitmap;
    std::string error;
};

// 64-bit FNV-1a. It depends on nothing but the bytes, so an address finds its cache file again in
// a later run; unsigned char keeps bytes above 127 from being sign-extended.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::optional<std::vector<std::uint8_t>> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

Loaded decode(const std::vector<std::uint8_t>& bytes) {
    auto decoded = ImageDecoder::decode(bytes);
    if (!decoded.image || !decoded.image->hasBitmap())
        return {nullptr, decoded.error.empty() ? "not a picture" : decoded.error};
    kit::Image image = *decoded.image;
    if (image.orientation != kit::ImageOrientation::up) {
        auto upright = OpenCvImageProcessing().uprightImage(image);
        if (!upright || !upright->hasBitmap()) return {nullptr, "the picture could not be turned upright"};
        image = *upright;
    }
    return {image.bitmap, ""};
}

} // namespace

CachedImageLoader::CachedImageLoader(fs::path cacheFolder, unsigned threads)
    : folder_(cacheFolder.empty() ? kit::Paths::cachesDirectory() / "ImageCache" : std::move(cacheFolder)),
      queue_(std::make_unique<kit::WorkQueue>(threads)) {}

// Defined here, where WorkQueue is a complete type: the header only declares it, and unique_ptr
// must be able to delete it.
CachedImageLoader::~CachedImageLoader() = default;

fs::path CachedImageLoader::cacheFile(const std::string& url) const {
    // Sixteen hex digits, ".img" and the final zero take 21 of the 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.img", static_cast<unsigned long long>(fnv1a(url)));
    return folder_ / name;
}

void CachedImageLoader::loadImage(const std::string& url, Completion completion) {
    const fs::path cached = cacheFile(url);
    const fs::path folder = folder_;
    queue_->async(
        [url, cached, folder]() -> Loaded {
            // The app's own pictures (a creation's file) are read in place, never cached; files
            // outside the data folder are refused.
            if (url.rfind("file://", 0) == 0) {
                auto local = localPathInsideData(url);
                if (!local) return {nullptr, "a file outside the app's data"};
                auto bytes = readFile(*local);
                if (!bytes) return {nullptr, "cannot read " + local->string()};
                return decode(*bytes);
            }
            // A cached file that no longer decodes counts as a miss: the picture is fetched again
            // and the rename below replaces the file.
            if (auto bytes = readFile(cached)) {
                auto loaded = decode(*bytes);
                if (loaded.bitmap) return loaded;
            }
            std::vector<std::uint8_t> body;
            auto fetched = httpFetch(url, body);
            if (!fetched.ok) return {nullptr, fetched.error};
            auto loaded = decode(body);
            // Only a body that decodes goes on to the cache, so an error page sent with a success
            // status is not kept.
            if (!loaded.bitmap) return loaded;
            // Written aside and renamed, so a reader never sees half a file.
            std::error_code error;
            fs::create_directories(folder, error);
            fs::path temporary = folder / (kit::uuidString() + ".part");
            {
                std::ofstream out(temporary, std::ios::binary);
                out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
            }
            fs::rename(temporary, cached, error);
            // A failed rename costs only the cache entry; the picture already decoded is still
            // returned.
            if (error) fs::remove(temporary, error);
            return loaded;
        },
        [completion = std::move(completion)](Loaded loaded) {
            if (completion) completion(loaded.bitmap, loaded.error);
        });
}

} // namespace platform
