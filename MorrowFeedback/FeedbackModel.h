#pragma once

#include <string>

namespace morrow {

// One subject the user can pick; its title is shown in the list and written into the mail.
struct FeedbackModel {
    std::string title;
    bool operator==(const FeedbackModel&) const = default;
};

} // namespace morrow
