#pragma once

#include "Kit/UI/FontBook.h"

#include <string_view>

namespace lumo {

// The app's two custom faces.
enum class AppFont { SFProDisplayBold, SFProDisplaySemibold };

struct AppFontInfo {
    std::string_view name;
    std::string_view family;
    std::string_view file;
};

[[nodiscard]] AppFontInfo info(AppFont font);

// The face at that size, registering its file from the resources the first time. A face that
// still cannot be made is a packaging fault and stops the process.
[[nodiscard]] kit::Font font(AppFont face, double size);

} // namespace lumo
