#pragma once

namespace lumo {

// How the result screen was opened: after an upscale, after a generation, or from My Arts.
enum class ResultPageType { upscale, generating, myArtsVideo, myArtsPhoto };

} // namespace lumo
