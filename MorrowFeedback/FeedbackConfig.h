#pragma once

#include "Kit/Foundation/Color.h"
#include "Kit/UI/FontBook.h"
#include "MorrowFeedback/FeedbackModel.h"

#include <optional>
#include <string>
#include <vector>

namespace morrow {

// Everything the form shows and sends comes from here; the form has no knowledge of its caller.
struct FeedbackConfig {
    // The subject rows.
    std::optional<kit::Color> cellBackgroundColor;
    std::optional<kit::Font> cellTextFont;
    std::optional<kit::Color> cellTextColor;
    std::optional<int> cellCornerRadius = 10;

    std::optional<kit::Color> pageBackgroundColor;

    // The single recipient of the mail.
    std::string feedbackMailAddress;

    std::optional<kit::Color> submitButtonDeactiveBackgroundColor;
    std::optional<kit::Color> submitButtonActiveBackgroundColor;
    std::optional<kit::Color> submitButtonDeactiveTextColor;
    std::optional<kit::Color> submitButtonActiveTextColor;
    std::optional<kit::Font> submitButtonFont;

    std::optional<kit::Font> titleFont;
    std::optional<kit::Color> headerTitleColor;
    std::optional<kit::Font> headerLabelFont;

    std::optional<std::string> pageTitle;
    // The mail's subject.
    std::optional<std::string> subjectText;
    // Appended to the mail body, after the comment.
    std::optional<std::string> mailInfo;

    std::vector<FeedbackModel> feedbackTypes;
};

} // namespace morrow
