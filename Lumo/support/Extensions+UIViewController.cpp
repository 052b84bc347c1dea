/*
 * Gives screens their ways out of the app: sharing its link, opening a web page, and sending
 * feedback by form or by mail. The platform services are looked up at each call and may be absent,
 * which ends the action quietly, returns false or shows an alert, depending on the function. Both
 * feedback paths carry the device details from `DeviceInformation::informationBlock`, and a weak
 * pointer shared across calls stops a second mail from opening over the first.
 */
#include "Lumo/support/Extensions+UIViewController.h"

#include "Kit/Services/Services.h"
#include "Kit/UI/AlertController.h"
#include "Lumo/FontGeneration.h"
#include "Lumo/app/AppConfiguration.h"
#include "Lumo/support/DeviceInformation.h"
#include "MorrowFeedback/MorrowFeedback.h"

#include <algorithm>
#include <cctype>

namespace lumo {

namespace {

// The composer showing a feedback mail, from the moment it opens until it finishes.
std::weak_ptr<kit::MailComposer> composerShowingFeedback;

bool isWebAddress(const std::string& url) {
    auto lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t hostStart = 0;
    if (lower.rfind("https://", 0) == 0)
        hostStart = 8;
    else if (lower.rfind("http://", 0) == 0)
        hostStart = 7;
    else
        return false;
    // Spaces, control characters, quotes and angle brackets are refused anywhere in the address,
    // not just in the host.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) {
            return c <= 0x20 || c == 0x7f || c == '"' || c == '<' || c == '>';
        }))
        return false;
    auto hostEnd = url.find_first_of("/?#", hostStart);
    auto host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    if (auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    return !host.empty() && host.front() != ':' && host.front() != '.';
}

// Converts channels from 0–255 to 0–1, so 24 becomes about 0.094; alpha is already a fraction.
kit::Color rgb(int red, int green, int blue, double alpha = 1) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

// Built anew for each form, so the device details and the support address are current when it
// opens.
morrow::FeedbackConfig feedbackFormConfig() {
    morrow::FeedbackConfig config;
    config.feedbackTypes = {{"Payments"}, {"Bugs"}, {"Suggestions"}, {"Other"}};
    config.feedbackMailAddress = AppConfiguration::current().supportMail;
    config.pageTitle = "Send Feedback";
    config.subjectText = "Lumo  Feedback";
    config.mailInfo = DeviceInformation::informationBlock();
    config.cellBackgroundColor = rgb(24, 24, 24);
    config.cellTextColor = kit::Color::white();
    config.cellTextFont = std::nullopt;
    config.cellCornerRadius = 10;
    config.pageBackgroundColor = kit::Color::black();
    config.submitButtonDeactiveBackgroundColor = rgb(24, 24, 24);
    config.submitButtonActiveBackgroundColor = kit::Color::white();
    config.submitButtonDeactiveTextColor = kit::Color{1, 1, 1, 0.4962};
    config.submitButtonActiveTextColor = kit::Color::black();
    config.submitButtonFont = font(AppFont::SFProDisplayBold, 17);
    config.titleFont = font(AppFont::SFProDisplayBold, 15);
    config.headerTitleColor = std::nullopt;
    config.headerLabelFont = font(AppFont::SFProDisplaySemibold, 17);
    return config;
}

void showEmailProblem(kit::ViewController& presenter) {
    auto alert = std::make_shared<kit::AlertController>("E-mail Problem", "Your email app is not configured",
                                                        kit::AlertStyle::alert);
    alert->addAction({"OK", kit::AlertActionStyle::defaultStyle, nullptr});
    presenter.present(alert, true);
}

} // namespace

void shareApplication(kit::ViewController& /*presenter*/, const std::string& url) {
    auto sheet = kit::Services::current().shareSheet;
    if (!sheet) return;
    sheet->share({kit::ShareItem{kit::ShareItem::Kind::url, url}});
}

bool presentWebPage(kit::ViewController& /*presenter*/, const std::string& url) {
    if (!isWebAddress(url)) return false;
    auto opener = kit::Services::current().urlOpener;
    if (!opener) return false;
    opener->open(url);
    // True means the address was handed to the opener, not that the page loaded.
    return true;
}

void showFeedbackForm(kit::ViewController& presenter) {
    morrow::MorrowFeedback feedback{feedbackFormConfig(), presenter.weak_from_this()};
    feedback.present();
}

void sendFeedbackMail(kit::ViewController& presenter, const std::string& text) {
    auto composer = kit::Services::current().mailComposer;
    if (!composer || !composer->canSendMail()) {
        showEmailProblem(presenter);
        return;
    }
    // `composer` is known to be non-null here, so an expired pointer, which locks to null, cannot
    // match. A match means this composer still shows a feedback mail, and the new request is
    // ignored.
    if (composerShowingFeedback.lock() == composer) return;
    // Marked before composing, so that a result delivered during `compose` clears the mark and
    // does not leave it set afterwards.
    composerShowingFeedback = composer;
    kit::MailDraft draft;
    draft.recipients = {AppConfiguration::current().supportMail};
    draft.subject = "Lumo Feedback";
    draft.body = "Feedback:\n" + text + "\n\n\n\n\n" + DeviceInformation::informationBlock();
    // A mail program that could not open is the same problem as none configured.
    std::weak_ptr<kit::ViewController> weak = presenter.weak_from_this();
    composer->compose(draft, [weak](kit::MailComposeResult result) {
        // Cleared for every result, before the screen is looked at, so feedback can be sent again
        // even if the screen has closed.
        composerShowingFeedback.reset();
        auto screen = weak.lock();
        if (result == kit::MailComposeResult::failed && screen) showEmailProblem(*screen);
    });
}

} // namespace lumo
