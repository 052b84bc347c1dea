#pragma once

#include <string>

namespace lumo {

// Who receives what the user wrote in the feedback form, once the form has gone.
class FeedbackDelegate {
  public:
    virtual ~FeedbackDelegate() = default;
    // The text as typed (blanks included).
    virtual void feedbackSubmitted(const std::string& text) = 0;
};

} // namespace lumo
