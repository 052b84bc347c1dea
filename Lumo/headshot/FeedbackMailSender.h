#pragma once

#include <functional>
#include <string>

namespace kit {
class ViewController;
}

namespace lumo {

// How the result cards hand a reported problem to the feedback mail. The app's own feedback mail
// (with the device information) is installed at start; until then a plain mail to the support
// address goes out.
class FeedbackMailSender {
  public:
    using Send = std::function<void(kit::ViewController& presenter, const std::string& text)>;

    static void send(kit::ViewController& presenter, const std::string& text);
    // An empty function puts the plain mail back.
    static void setSend(Send send);

    // The plain mail: subject "Lumo Feedback", the text after "Feedback:\n", to the support address.
    static void sendPlainMail(kit::ViewController& presenter, const std::string& text);
};

} // namespace lumo
