/*
 * Plays the user's editing steps on a text view, asking or telling the delegate around each
 * property write. The "focused" property is the record of whether editing is under way.
 */
#include "Kit/UI/TextView.h"

namespace kit {

void TextView::beginEditing() {
    if (isFirstResponder() || !isEditable() || !canReceiveTouches()) return;
    auto delegate = delegate_.lock();
    if (delegate && !delegate->textViewShouldBeginEditing(*this)) return;
    set("focused", true);
    if (delegate) delegate->textViewDidBeginEditing(*this);
}

void TextView::userChangedText(const std::string& text) {
    if (!isFirstResponder()) beginEditing();
    // Focus can be refused by the delegate or by a view that is hidden, disabled or not editable;
    // the typed text is then dropped.
    if (!isFirstResponder()) return;
    auto delegate = delegate_.lock();
    if (delegate && !delegate->textViewShouldChangeText(*this, text)) {
        // Let the shell put the refused text back.
        touch();
        return;
    }
    set("text", text);
    if (delegate) delegate->textViewDidChange(*this);
}

void TextView::endEditing() {
    if (!isFirstResponder()) return;
    set("focused", false);
    if (auto delegate = delegate_.lock()) delegate->textViewDidEndEditing(*this);
}

} // namespace kit
