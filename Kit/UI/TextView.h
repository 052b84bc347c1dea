#pragma once

#include "Kit/UI/TextAlignment.h"
#include "Kit/UI/View.h"

namespace kit {

class TextView;

// The editing callbacks of a text view; all optional.
class TextViewDelegate {
  public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    // Asked before a change replaces the whole text with `text`; false keeps the old text.
    virtual bool textViewShouldChangeText(TextView&, const std::string& /*text*/) { return true; }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidEndEditing(TextView&) {}
};

// What the keyboard's return key says.
enum class ReturnKeyType { defaultKey, done };

// An editable text area (also used for single-line fields).
class TextView : public View {
  public:
    TextView() : View("TextView") {}
    [[nodiscard]] std::string text() const { return get<std::string>("text", ""); }
    // Setting text from code does not call the delegate, as on the phone.
    void setText(const std::string& text) { set("text", text); }
    [[nodiscard]] std::optional<Color> textColor() const { return color("textColor"); }
    void setTextColor(const Color& color) { set("textColor", color.hex()); }
    void setFont(const std::string& name, double size) {
        set("fontName", name);
        set("fontSize", size);
    }
    [[nodiscard]] std::string placeholder() const { return get<std::string>("placeholder", ""); }
    void setPlaceholder(const std::string& text) { set("placeholder", text); }
    [[nodiscard]] bool isEditable() const { return get("editable", true); }
    void setEditable(bool editable) { set("editable", editable); }
    [[nodiscard]] bool isFirstResponder() const { return get("focused", false); }
    // Space between the frame and the text, on every side.
    void setContentInset(double inset) { set("contentInset", inset); }
    // 0: as many lines as the text needs; otherwise longer texts are cut with an ellipsis.
    void setMaximumNumberOfLines(int lines) { set("maximumNumberOfLines", lines); }
    void setTextAlignment(TextAlignment alignment) { set("alignment", name(alignment)); }
    void setReturnKeyType(ReturnKeyType type) {
        set("returnKeyType", type == ReturnKeyType::done ? "done" : "default");
    }
    [[nodiscard]] std::string returnKeyType() const { return get<std::string>("returnKeyType", "default"); }

    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // What the user does: focus the field, type (the whole new text), leave the field.
    void beginEditing();
    void userChangedText(const std::string& text);
    void endEditing();
    void tap() override { beginEditing(); }

  private:
    std::weak_ptr<TextViewDelegate> delegate_;
};

} // namespace kit
