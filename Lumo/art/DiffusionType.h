#pragma once

namespace lumo {

// The diffusion families the art tab shows; none of them reaches a request.
enum class DiffusionType { stable, midjourney, dalle };

} // namespace lumo
