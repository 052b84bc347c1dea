#pragma once

namespace lumo {

// The three sections of the art tab, in their order.
enum class PhotoCellType { diffusion, prompt, discover };

} // namespace lumo
