#include "Lumo/headshot/FeedbackMailSender.h"

#include "Kit/Services/Services.h"
#include "Kit/UI/ViewController.h"
#include "Lumo/app/AppConfiguration.h"
#include "Lumo/support/AlertHelper.h"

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
        send = installed();
    }
    if (send)
        send(presenter, text);
    else
        sendPlainMail(presenter, text);
}

void FeedbackMailSender::setSend(Send send) {
    std::lock_guard lock(sendMutex);
    installed() = std::move(send);
}

void FeedbackMailSender::sendPlainMail(kit::ViewController& presenter, const std::string& text) {
    auto composer = kit::Services::current().mailComposer;
    if (!composer || !composer->canSendMail()) {
        AlertHelper::showAlert(presenter.shared_from_this(), "E-mail Problem",
                               "Your email app is not configured", kit::AlertStyle::alert,
                               {AlertButtonType::OK}, [](AlertButtonType) {});
        return;
    }
    kit::MailDraft draft;
    draft.recipients = {AppConfiguration::current().supportMail};
    draft.subject = "Lumo Feedback";
    draft.body = "Feedback:\n" + text;
    composer->compose(draft, [](kit::MailComposeResult) {});
}

} // namespace lumo
