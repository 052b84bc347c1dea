#include "Lumo/support/RateHelper.h"

#include "Kit/Services/Services.h"
#include "Kit/UI/Window.h"

namespace lumo {

void RateHelper::requestReview() {
    // Only a window that is showing can host the prompt.
    if (!kit::Window::key()) return;
    if (auto prompt = kit::Services::current().reviewPrompt) prompt->requestReview();
}

} // namespace lumo
