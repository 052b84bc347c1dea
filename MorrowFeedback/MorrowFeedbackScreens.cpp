/*
 * Makes the feedback form known to the shared screen registry, which creates it on request.
 */
#include "MorrowFeedback/MorrowFeedbackScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "MorrowFeedback/MorrowFeedbackViewController.h"

namespace morrow {

void registerMorrowFeedbackScreens() {
    kit::ScreenRegistry::shared().registerScreen<MorrowFeedbackViewController>();
}

} // namespace morrow
