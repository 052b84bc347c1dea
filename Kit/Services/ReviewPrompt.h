#pragma once

namespace kit {

// The system's store review prompt; the system decides whether it actually appears.
class ReviewPrompt {
  public:
    virtual ~ReviewPrompt() = default;
    virtual void requestReview() = 0;
};

} // namespace kit
