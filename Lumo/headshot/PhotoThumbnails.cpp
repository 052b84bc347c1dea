/*
 * Shrinks photos by averaging whole blocks of pixels and remembers each result under the photo's
 * pointer, so the same bitmap object is reduced once. The map shares ownership of its photos, so
 * they stay in memory until keepOnly drops them.
 */
#include "Lumo/headshot/PhotoThumbnails.h"

#include <algorithm>
#include <set>

namespace lumo {

kit::Bitmap PhotoThumbnails::reduced(const kit::Bitmap& photo, int longSide) {
    if (photo.empty() || longSide <= 0) return photo;
    // The division rounds down: 1024 by 768 with a long side of 200 gives factor 5 and a 204 by
    // 153 result, leaving out the last 4 columns and 3 rows.
    const int factor = std::max(1, std::max(photo.width, photo.height) / longSide);
    if (factor == 1) return photo;
    auto out = kit::Bitmap::black(std::max(1, photo.width / factor), std::max(1, photo.height / factor));
    const int area = factor * factor;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sum[kit::Bitmap::channels] = {};
            for (int dy = 0; dy < factor; ++dy) {
                const std::uint8_t* source = photo.pixel(x * factor, y * factor + dy);
                for (int dx = 0; dx < factor; ++dx, source += kit::Bitmap::channels)
                    for (int c = 0; c < kit::Bitmap::channels; ++c)
                        sum[c] += source[c];
            }
            std::uint8_t* target = out.pixel(x, y);
            // Adding half the area rounds to nearest: 10, 11, 11 and 11 sum to 43, and 45 / 4
            // gives 11.
            for (int c = 0; c < kit::Bitmap::channels; ++c)
                target[c] = std::uint8_t((sum[c] + area / 2) / area);
        }
    }
    return out;
}

std::shared_ptr<const kit::Bitmap>
PhotoThumbnails::thumbnail(const std::shared_ptr<const kit::Bitmap>& photo) {
    // Below twice the long side the factor would be 1, so the photo itself is returned and not
    // stored.
    if (!photo || photo->empty() || std::max(photo->width, photo->height) < 2 * longSide) return photo;
    auto& made = made_[photo];
    if (!made) made = std::make_shared<const kit::Bitmap>(reduced(*photo, longSide));
    return made;
}

void PhotoThumbnails::keepOnly(const std::vector<std::shared_ptr<const kit::Bitmap>>& photos) {
    const std::set<std::shared_ptr<const kit::Bitmap>> kept(photos.begin(), photos.end());
    std::erase_if(made_, [&kept](const auto& entry) { return !kept.contains(entry.first); });
}

} // namespace lumo
