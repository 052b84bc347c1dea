/*
 * Sends the user to review the app through the platform services currently set; where the needed
 * service is absent, the call does nothing.
 */
#include "Lumo/support/RateHelper.h"

#include "Kit/Services/Services.h"
#include "Kit/UI/Window.h"
#include "Lumo/app/AppConfiguration.h"

namespace lumo {

void RateHelper::requestReview() {
    // Only a window that is showing can host the prompt.
    if (!kit::Window::key()) return;
    if (auto prompt = kit::Services::current().reviewPrompt) prompt->requestReview();
}

// An identifier of 123 gives an address ending in `id123?action=write-review`.
std::string RateHelper::writeReviewURL() {
    return std::string(storeApplicationAddress) + AppConfiguration::current().storeIdentifier +
           "?action=write-review";
}

void RateHelper::openWriteReview() {
    if (auto opener = kit::Services::current().urlOpener) opener->open(writeReviewURL());
}

} // namespace lumo
