#pragma once

#include "Kit/UI/ViewController.h"
#include "MorrowFeedback/FeedbackConfig.h"

#include <memory>

namespace morrow {

class MorrowFeedbackViewController;

// The way in: a configuration and the screen that presents the form.
struct MorrowFeedback {
    FeedbackConfig config;
    std::weak_ptr<kit::ViewController> destinationViewController;

    // Makes the form from the module's layout, hands it the configuration and presents it
    // (animated) over the destination. Answers the form, or none when there is no destination or
    // it is already presenting something. A missing module bundle stops the process.
    std::shared_ptr<MorrowFeedbackViewController> present() const;
};

} // namespace morrow
