#pragma once

namespace lumo {

// The two lists of My Arts, one per segment button.
enum class ItemTypes { photo, video };

} // namespace lumo
