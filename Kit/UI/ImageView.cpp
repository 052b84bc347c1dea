/*
 * Turns each kind of picture source into view properties that describe what to show. Pixels cannot
 * travel as a property, so a bitmap gets a number from a shared registry and is looked up again
 * through that number. The registry holds weak references, while the view keeps the bitmap alive
 * in its own member. Each setter drops the previous bitmap and overwrites the properties of the
 * earlier source, so two sources never mix.
 */
#include "Kit/UI/ImageView.h"

#include "Kit/Foundation/Color.h"

#include <atomic>
#include <map>
#include <mutex>

namespace kit {

namespace {

// Bitmaps shown by image views, by id. Weak: the views own the pixels.
struct BitmapRegistry {
    std::mutex mutex;
    std::map<std::uint64_t, std::weak_ptr<const Bitmap>> entries;
    // Ids start at 1 and only count up, so an old id never comes to mean a different bitmap.
    std::uint64_t next = 1;

    std::uint64_t add(const std::shared_ptr<const Bitmap>& bitmap) {
        std::lock_guard lock(mutex);
        // Forget what no view shows any more, so the table stays small.
        std::erase_if(entries, [](const auto& entry) { return entry.second.expired(); });
        auto id = next++;
        entries[id] = bitmap;
        return id;
    }
    std::shared_ptr<const Bitmap> find(std::uint64_t id) {
        std::lock_guard lock(mutex);
        auto it = entries.find(id);
        // An entry can outlive its pixels until the next add sweeps it out; lock() then gives
        // null, the same answer as for an unknown id.
        return it == entries.end() ? nullptr : it->second.lock();
    }
};

BitmapRegistry& registry() {
    static BitmapRegistry shared;
    return shared;
}

} // namespace

const char* name(ContentMode mode) {
    switch (mode) {
    case ContentMode::scaleAspectFill:
        return "scaleAspectFill";
    case ContentMode::scaleAspectFit:
        return "scaleAspectFit";
    case ContentMode::scaleToFill:
        return "scaleToFill";
    }
    // Reached only by a value outside the enumerators, which is treated as fill.
    return "scaleAspectFill";
}

void ImageView::setImageNamed(const std::string& name) {
    bitmap_.reset();
    set("sourceKind", "asset");
    set("source", name);
    // The shell shows files; resolve the asset here so it needs no catalogue of its own.
    set("resolved", namedImagePath(name).value_or(""));
    set("placeholder", nullptr);
    set("bitmapId", nullptr);
    set("bitmapWidth", nullptr);
    set("bitmapHeight", nullptr);
}

void ImageView::setImageFile(const std::string& path) {
    bitmap_.reset();
    set("sourceKind", "file");
    set("source", path);
    set("resolved", path);
    set("placeholder", nullptr);
    set("bitmapId", nullptr);
    set("bitmapWidth", nullptr);
    set("bitmapHeight", nullptr);
}

void ImageView::setImageURL(const std::string& address, const std::string& placeholderName,
                            double fadeDuration) {
    bitmap_.reset();
    set("sourceKind", "url");
    set("source", address);
    set("resolved", address);
    set("placeholder", placeholderName.empty()
                           ? nlohmann::json(nullptr)
                           : nlohmann::json(namedImagePath(placeholderName).value_or("")));
    set("fadeDuration", fadeDuration);
    set("bitmapId", nullptr);
    set("bitmapWidth", nullptr);
    set("bitmapHeight", nullptr);
}

void ImageView::setBitmap(std::shared_ptr<const Bitmap> bitmap) {
    if (!bitmap || bitmap->empty()) {
        clearImage();
        return;
    }
    // Setting the same bitmap again keeps its id, so the properties do not change. After another
    // source was set, bitmap_ is null and the bitmap is registered anew.
    if (bitmap == bitmap_) return;
    // The view takes its reference before registering, as the registry's weak one would not keep
    // the pixels alive.
    bitmap_ = std::move(bitmap);
    set("sourceKind", "bitmap");
    set("source", "");
    set("resolved", "");
    set("placeholder", nullptr);
    set("bitmapId", registry().add(bitmap_));
    // The shell sizes a frame to the picture's proportions where a layout asks for it.
    set("bitmapWidth", bitmap_->width);
    set("bitmapHeight", bitmap_->height);
}

void ImageView::clearImage() {
    bitmap_.reset();
    set("sourceKind", "");
    set("source", "");
    set("resolved", "");
    set("bitmapId", nullptr);
    set("bitmapWidth", nullptr);
    set("bitmapHeight", nullptr);
}

std::shared_ptr<const Bitmap> ImageView::bitmapFor(std::uint64_t id) {
    return registry().find(id);
}

} // namespace kit
