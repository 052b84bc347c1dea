#pragma once

namespace lumo {

// The verdict on a whole selection of photos after a check run.
enum class AssetCatalogStatus { valid, invalid };

} // namespace lumo
