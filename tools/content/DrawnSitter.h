#pragma once

#include "Server/generation/Bitmap.h"

namespace content {

// A drawn head-and-shoulders figure in the manner of the intake screens' guidance pictures (flat
// face, dot eyes, a smile, rosy cheeks), shaped like a face crop so the portrait renderer can
// sit it in front of a background: the sample portraits the app ships, where no real person may
// be shown. `look` picks hair, skin and shirt colours and the hair length.
[[nodiscard]] server::Bitmap drawnSitter(int look, int side = 384);

} // namespace content
