#pragma once

#include "Server/generation/Bitmap.h"

namespace server {

// A drawn, featureless head-and-shoulders figure in the shape of a face crop (square, head in the
// middle): the sitter of the model-image catalogue's sample pictures, where no real person may be
// shown.
[[nodiscard]] Bitmap standInFace(bool longHair, int side = 256);

} // namespace server
