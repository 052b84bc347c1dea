#pragma once

#include "Kit/UI/ViewController.h"

#include <string>

namespace lumo {

// Support actions any screen can start; each needs the screen that presents what it opens.

// The system share sheet with `url` as its only item.
void shareApplication(kit::ViewController& presenter, const std::string& url);

// The page at `url` in the in-app browser. An address that is not a web page's (unparsable, or
// not http or https) does nothing; answers whether the page was opened.
bool presentWebPage(kit::ViewController& presenter, const std::string& url);

// The feedback form (subjects, comment, submit) configured for this app, presented over
// `presenter`.
void showFeedbackForm(kit::ViewController& presenter);

// The mail composer addressed to the support mail, subject "Lumo Feedback", with the body
// "Feedback:\n" + `text` + five line breaks + the device information block. When no mail can be
// sent (or the mail program cannot open), an "E-mail Problem" alert is presented by `presenter`
// instead. A call while an earlier composer is still open is ignored, so a double tap opens one
// composer.
void sendFeedbackMail(kit::ViewController& presenter, const std::string& text);

} // namespace lumo
