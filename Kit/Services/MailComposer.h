/*
 * Defines the mail sheet as an interface: a caller fills a draft, checks canSendMail(), passes the
 * draft to compose() and learns the outcome through the finished callback.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kit {

struct MailDraft {
    std::vector<std::string> recipients;
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
};

enum class MailComposeResult { cancelled, saved, sent, failed };

// The system mail sheet.
class MailComposer {
  public:
    virtual ~MailComposer() = default;
    [[nodiscard]] virtual bool canSendMail() const = 0;
    virtual void compose(const MailDraft& draft, std::function<void(MailComposeResult)> finished) = 0;
};

} // namespace kit
