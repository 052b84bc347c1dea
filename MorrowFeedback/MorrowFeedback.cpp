#include "MorrowFeedback/MorrowFeedback.h"

#include "Kit/UI/ScreenRegistry.h"
#include "MorrowFeedback/MorrowFeedbackScreens.h"
#include "MorrowFeedback/MorrowFeedbackViewController.h"
#include "MorrowFeedback/resource_bundle_accessor.h"

namespace morrow {

std::shared_ptr<MorrowFeedbackViewController> MorrowFeedback::present() const {
    // The form's pictures live in the module's bundle: check for it before anything shows.
    (void)moduleBundle();
    auto destination = destinationViewController.lock();
    if (!destination) return nullptr;
    registerMorrowFeedbackScreens();
    auto form = kit::ScreenRegistry::shared().instantiate<MorrowFeedbackViewController>(
        MorrowFeedbackViewController::screenName);
    form->config = config;
    destination->present(form, true);
    return destination->presentedViewController() == form ? form : nullptr;
}

} // namespace morrow
