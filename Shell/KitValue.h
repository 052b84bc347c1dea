#pragma once

#include <QVariant>
#include <nlohmann/json.hpp>

namespace kit {
class View;
}

namespace shell {

// A kit value as QML reads it: objects become maps, arrays lists, and colours (kit "#RRGGBBAA")
// the "#AARRGGBB" form QML colours take.
[[nodiscard]] QVariant toQml(const nlohmann::json& value);

// Everything the QML components read of one view: its properties, its kind, its gradient layers
// and corner mask (not its children, which are mirrored one by one).
[[nodiscard]] QVariantMap propertiesOf(const kit::View& view);

} // namespace shell
