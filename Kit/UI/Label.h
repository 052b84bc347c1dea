/*
 * A text view whose whole state lives in the properties of its base view. Setters write a property
 * and getters read it back, falling back to a default while nothing is set, so the class needs no
 * fields of its own.
 */
#pragma once

#include "Kit/UI/TextAlignment.h"
#include "Kit/UI/View.h"

namespace kit {

class Label : public View {
  public:
    Label() : View("Label") {}
    [[nodiscard]] std::string text() const { return get<std::string>("text", ""); }
    void setText(const std::string& text) { set("text", text); }
    [[nodiscard]] std::optional<Color> textColor() const { return color("textColor"); }
    // Stored as hex text, which textColor() turns back into a colour.
    void setTextColor(const Color& color) { set("textColor", color.hex()); }
    // A face name such as "SFProDisplay-Bold" and a point size.
    void setFont(const std::string& name, double size) {
        set("fontName", name);
        set("fontSize", size);
    }
    [[nodiscard]] std::string fontName() const { return get<std::string>("fontName", ""); }
    // An unset size reads as 17, the same default as Font::size.
    [[nodiscard]] double fontSize() const { return get("fontSize", 17.0); }
    // 0: as many lines as the text needs.
    [[nodiscard]] int numberOfLines() const { return get("numberOfLines", 1); }
    void setNumberOfLines(int lines) { set("numberOfLines", lines); }
    void setTextAlignment(TextAlignment alignment) { set("alignment", name(alignment)); }
    [[nodiscard]] std::string textAlignment() const { return get<std::string>("alignment", "left"); }
};

} // namespace kit
