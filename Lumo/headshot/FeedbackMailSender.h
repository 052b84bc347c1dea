#pragma once

#include <functional>
#include <string>

namespace kit {
class ViewController;
}

namespace lumo {

// How the result cards hand a reported problem to the feedback mail: the app's feedback mail
// (sendFeedbackMail, with the device information) unless another sender is installed.
class FeedbackMailSender {
  public:
    using Send = std::function<void(kit::ViewController& presenter, const std::string& text)>;

    static void send(kit::ViewController& presenter, const std::string& text);
    // An empty function puts the app's feedback mail back.
    static void setSend(Send send);
};

} // namespace lumo
