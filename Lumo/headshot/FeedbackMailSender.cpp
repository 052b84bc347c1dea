/*
 * Sends a reported problem through the installed sender, or through the app's feedback mail when
 * none is set.
 */
#include "Lumo/headshot/FeedbackMailSender.h"

#include "Lumo/support/Extensions+UIViewController.h"

#include <mutex>

namespace lumo {

namespace {
std::mutex sendMutex;
FeedbackMailSender::Send& installed() {
    static FeedbackMailSender::Send send;
    return send;
}
} // namespace

void FeedbackMailSender::send(kit::ViewController& presenter, const std::string& text) {
    Send send;
    {
        std::lock_guard lock(sendMutex);
        // Copied under the lock and called after it, so a sender may itself call setSend without
        // deadlocking.
        send = installed();
    }
    if (send)
        send(presenter, text);
    else
        sendFeedbackMail(presenter, text);
}

void FeedbackMailSender::setSend(Send send) {
    std::lock_guard lock(sendMutex);
    installed() = std::move(send);
}

} // namespace lumo
