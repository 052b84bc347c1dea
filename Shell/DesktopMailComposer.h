#pragma once

#include "Kit/Services/MailComposer.h"
#include "Kit/Services/URLOpener.h"

#include <memory>

namespace shell {

// Mail on a desktop: the draft becomes a mailto: address (recipients, subject and body
// percent-encoded) that the desktop's mail program opens through the URL opener. The draft is
// then in the user's hands, so a draft handed over reports `saved`, one that could not be handed
// over `failed`; nothing here knows whether it was sent. An HTML body goes as its text.
class DesktopMailComposer : public kit::MailComposer {
  public:
    explicit DesktopMailComposer(std::shared_ptr<kit::URLOpener> opener) : opener_(std::move(opener)) {}

    // Whether the desktop has a program for mailto: addresses. Asked once (the answer is kept).
    [[nodiscard]] bool canSendMail() const override;
    void compose(const kit::MailDraft& draft, std::function<void(kit::MailComposeResult)> finished) override;

  private:
    std::shared_ptr<kit::URLOpener> opener_;
};

} // namespace shell
