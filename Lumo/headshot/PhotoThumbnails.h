#pragma once

#include "Kit/Services/Bitmap.h"

#include <map>
#include <memory>
#include <vector>

namespace lumo {

// The picked photos as the selfie grid draws them: reduced (by averaging whole blocks of pixels)
// to the smallest size still at least `longSide` on its long side. The shell turns every shown
// bitmap into a four-byte-per-pixel picture plus its texture, so fifteen photos at the checker's
// working size would cost the grid about 90 MB; reduced, they cost about a tenth of it.
class PhotoThumbnails {
  public:
    // Sharp at a slot's width on a 3x screen.
    static constexpr int longSide = 384;

    // `photo` itself when it is no larger than needed, else its reduction, made once per photo.
    [[nodiscard]] std::shared_ptr<const kit::Bitmap>
    thumbnail(const std::shared_ptr<const kit::Bitmap>& photo);
    // Forgets the reductions of photos not among `photos` (the grid's current selection).
    void keepOnly(const std::vector<std::shared_ptr<const kit::Bitmap>>& photos);

    [[nodiscard]] static kit::Bitmap reduced(const kit::Bitmap& photo, int longSide);

  private:
    std::map<std::shared_ptr<const kit::Bitmap>, std::shared_ptr<const kit::Bitmap>> made_;
};

} // namespace lumo
