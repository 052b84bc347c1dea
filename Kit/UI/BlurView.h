#pragma once

#include "Kit/UI/View.h"

namespace kit {

enum class BlurStyle { dark, regular, light };

// A translucent band that blurs what lies beneath it.
class BlurView : public View {
  public:
    explicit BlurView(BlurStyle style = BlurStyle::regular) : View("BlurView") { setStyle(style); }
    void setStyle(BlurStyle style) {
        set("style", style == BlurStyle::dark ? "dark" : style == BlurStyle::light ? "light" : "regular");
    }
    [[nodiscard]] std::string style() const { return get<std::string>("style", "regular"); }
};

} // namespace kit
