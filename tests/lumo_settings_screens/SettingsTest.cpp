/*
 * Drives the settings screen as a person would, from the gear on the headshot home through its
 * rows to the web pages, share sheet, feedback form, mail and data deletion behind them. The
 * fixture writes a configuration file, fixes the device facts and the user, and puts a
 * hand-answered deletion in the shared slot, so texts and addresses can be compared exactly. Taps
 * go through the real controllers, while fakes record what would have left the app. Work may be
 * queued, so tests run the queue or settle before they look at the outcome.
 */
#include "../common/ScreenTest.h"

#include "Kit/Foundation/Bundle.h"
#include "Lumo/app/SplashViewController.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/headshot/HeadshotViewController.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Lumo/support/DeviceInformation.h"
#include "Lumo/support/Extensions+UIViewController.h"
#include "Lumo/support/MyDataDeletion.h"
#include "Lumo/support/SettingsTableViewCell.h"
#include "Lumo/support/SettingsViewController.h"
#include "Lumo/support/UserDataDeletion.h"
#include "Lumo/video/VideoGenerator.h"
#include "MorrowFeedback/CommentTableViewCell.h"
#include "MorrowFeedback/FeedbackOptionCell.h"
#include "MorrowFeedback/MorrowFeedbackViewController.h"
#include "MorrowFeedback/resource_bundle_accessor.h"

#include <fstream>

using namespace lumo;

namespace {

// A deletion the test answers by hand.
class FakeDeletion : public MyDataDeletion {
  public:
    // Keeps the completion instead of calling it, so a test can look at the screen while the
    // request is still running.
    void deleteMyData(std::function<void(std::optional<std::string>)> completion) override {
        ++requests;
        pending = std::move(completion);
    }
    // No value means the deletion succeeded; a text is the reason it failed. The exchange empties
    // pending before the call, so each completion runs at most once and a request made from inside
    // it isn't wiped out afterwards. With nothing pending this does nothing.
    void answer(std::optional<std::string> error) {
        if (auto done = std::exchange(pending, nullptr)) done(std::move(error));
    }
    int requests = 0;
    std::function<void(std::optional<std::string>)> pending;
};

// Device facts of a phone, so the information block is known to the letter.
DeviceFacts phone() {
    DeviceFacts facts;
    facts.machineIdentifier = "iPhone14,2";
    facts.systemVersion = "16.4";
    facts.vendorIdentifier = "0A1B2C3D-0000-4000-8000-00000000CAFE";
    facts.preferredLanguages = {"de-DE"};
    facts.infoDictionary = {{"CFBundleShortVersionString", "2.3"}};
    return facts;
}

// Must agree with phone() and with the uid set in the fixture: "de-DE" appears as "de",
// "iPhone14,2" as its model name. Change them together.
constexpr const char* phoneBlock = "AppName: Lumo \nDeviceId: 0A1B2C3D-0000-4000-8000-00000000CAFE\n"
                                   "DeviceName: iPhone 13 Pro\nOSVersion: 16.4\nAppVersion: 2.3\n"
                                   "Device Language: de\nUnique ID: user-7";

class Settings : public lumo::testing::ScreenTest {
  protected:
    Settings() {
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement. The reload below depends on that to read the whole text.
        std::ofstream(root / AppConfiguration::fileName)
            << R"({"supportMail": "care@lumo.test", "storeIdentifier": "1234567890",
                  "storePageURL": "https://store.test/app/lumo", "privacyPolicyURL": "https://lumo.test/privacy",
                  "termsOfUseURL": "https://lumo.test/terms"})";
        AppConfiguration::reload();
        DeviceInformation::setFactsSource(phone);
        cloud->setCurrentUid("user-7");
        // The fixture keeps the fake under its own type, so tests can count requests and answer
        // them, while the app sees it only as the shared MyDataDeletion.
        deletion = std::make_shared<FakeDeletion>();
        MyDataDeletion::setShared(deletion);
    }
    // The deletion and the facts source are set through static calls, so they would otherwise
    // still be in place for the next test.
    ~Settings() override {
        MyDataDeletion::setShared(nullptr);
        DeviceInformation::setFactsSource(nullptr);
    }

    // The headshot home as its tab shows it, then its gear.
    std::shared_ptr<SettingsViewController> openSettings() {
        // Each call builds a new home and a new stack and replaces the fixture's members. The
        // result is null if the gear did not lead to a settings screen, which is why callers
        // assert on it first.
        home = std::make_shared<HeadshotViewController>();
        stack = show(home);
        home->settingsButton()->tap();
        settle();
        settings = std::dynamic_pointer_cast<SettingsViewController>(stack->topViewController());
        return settings;
    }
    // Rows live in section 0. The result is null when the cell is missing or of another type.
    std::shared_ptr<SettingsTableViewCell> row(int item) {
        return std::dynamic_pointer_cast<SettingsTableViewCell>(
            settings->settingsTableView()->cellForItem({0, item}));
    }
    void tapRow(int item) {
        row(item);
        settings->settingsTableView()->selectItem({0, item});
        // Runs what the selection queued, so that an alert, a form or an opened page can be
        // checked straight after the tap.
        queue->runUntilIdle();
    }
    // Null when nothing is presented or when something else is, so tests also use it to ask
    // whether the form is showing.
    [[nodiscard]] std::shared_ptr<morrow::MorrowFeedbackViewController> form() const {
        return std::dynamic_pointer_cast<morrow::MorrowFeedbackViewController>(
            settings->presentedViewController());
    }

    std::shared_ptr<FakeDeletion> deletion;
    std::shared_ptr<HeadshotViewController> home;
    std::shared_ptr<kit::NavigationController> stack;
    // A strong reference that keeps the screen alive. Tests about what happens once the screen is
    // gone must reset it.
    std::shared_ptr<SettingsViewController> settings;
};

// Positions in the list, in the order of the titles the first test expects. Moving a row means
// changing both.
constexpr int rateRow = 0, shareRow = 1, contactRow = 2, privacyRow = 3, termsRow = 4, deleteRow = 5;

} // namespace

TEST_F(Settings, TheGearPushesOneSettingsScreenWithItsTitleAndSixRowsWithIcons) {
    home = std::make_shared<HeadshotViewController>();
    stack = show(home);
    home->settingsButton()->tap();
    home->settingsButton()->tap(); // a double tap
    settle();
    // Two controllers are the home and one settings screen; if the second tap pushed as well,
    // there would be three.
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    settings = std::dynamic_pointer_cast<SettingsViewController>(stack->topViewController());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(stack->isNavigationBarHidden());
    EXPECT_EQ(settings->titleLabel()->text(), "Settings");
    EXPECT_FALSE(settings->settingsTableView()->layout().showsSeparators);

    struct Expected {
        const char* title;
        const char* icon;
    };
    // Titles and icons are compared by position, so the order here is the order on the screen.
    const std::array expected{
        Expected{"Rate Us", "settings_rate_icon"},       Expected{"Share App", "settings_share_icon"},
        Expected{"Contact Us", "settings_contact_icon"}, Expected{"Privacy Policy", "settings_privacy_icon"},
        Expected{"Terms of Use", "settings_terms_icon"}, Expected{"Delete my data", "settings_delete_icon"},
    };
    auto list = settings->settingsTableView();
    ASSERT_EQ(list->numberOfSections(), 1);
    // An assertion rather than an expectation, because the loop below asks for a cell at every
    // expected position.
    ASSERT_EQ(list->numberOfItems(0), static_cast<int>(expected.size()));
    for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
        SCOPED_TRACE(expected[static_cast<std::size_t>(i)].title);
        auto cell = row(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->title->text(), expected[static_cast<std::size_t>(i)].title);
        EXPECT_EQ(cell->settingsImage->source(), expected[static_cast<std::size_t>(i)].icon);
        EXPECT_EQ(list->sizeForItem({0, i})->height, 60);
    }

    settings->backButton()->tap();
    settle();
    EXPECT_EQ(stack->topViewController(), home);
}

// The expected addresses come from the configuration the fixture wrote. The rating address is
// built around storeIdentifier, so "1234567890" gives "id1234567890" in the path; the others are
// used as configured.
TEST_F(Settings, EachRowDoesItsOwnThingWithTheConfiguredAddresses) {
    ASSERT_NE(openSettings(), nullptr);
    struct Case {
        const char* label;
        int row;
        std::vector<std::string> opened;
        std::vector<std::string> shared;
        bool showsForm;
    };
    const std::array cases{
        Case{"rate", rateRow, {"https://apps.apple.com/app/id1234567890?action=write-review"}, {}, false},
        Case{"share", shareRow, {}, {"https://store.test/app/lumo"}, false},
        Case{"contact", contactRow, {}, {}, true},
        Case{"privacy", privacyRow, {"https://lumo.test/privacy"}, {}, false},
        Case{"terms", termsRow, {"https://lumo.test/terms"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The fakes add to their lists with every use, so without clearing them a case would also
        // see what earlier rows opened or shared.
        fakes->urlOpener->opened.clear();
        fakes->share->shared.clear();
        tapRow(c.row);
        EXPECT_EQ(fakes->urlOpener->opened, c.opened);
        // Each share must carry exactly one item, and it must be a URL rather than plain text. The
        // values are gathered into a flat list to compare with the case.
        std::vector<std::string> shared;
        for (const auto& items : fakes->share->shared) {
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].kind, kit::ShareItem::Kind::url);
            shared.push_back(items[0].value);
        }
        EXPECT_EQ(shared, c.shared);
        EXPECT_EQ(form() != nullptr, c.showsForm);
        // The row must not stay selected after its action.
        EXPECT_TRUE(settings->settingsTableView()->indexPathsForSelectedItems().empty());
        // The form has to be closed before the next case, or form() would still find it for the
        // privacy row, which expects none.
        if (form()) {
            form()->btnClose()->tap();
            settle();
        }
        EXPECT_EQ(stack->topViewController(), settings);
    }
}

// An address needs an http or https style scheme and a host, and may hold no spaces. The list
// covers a missing scheme, an empty text, a missing host, a space in the host and in the path, and
// schemes that don't lead to web pages. The scheme may be in capitals, as the last check shows.
TEST_F(Settings, PageAddressesThatAreNotWebPagesOpenNothing) {
    ASSERT_NE(openSettings(), nullptr);
    for (const char* url : {"lumo.test/privacy", "", "https://", "https:// lumo.test", "javascript:alert(1)",
                            "file:///etc/passwd", "https://lumo.test/a b", "mailto:care@lumo.test"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(presentWebPage(*settings, url));
    }
    // Checked before the valid address below, which is expected to open.
    EXPECT_TRUE(fakes->urlOpener->opened.empty());
    EXPECT_TRUE(presentWebPage(*settings, "HTTPS://lumo.test/privacy?lang=en#top"));
}

TEST_F(Settings, EveryPictureTheSettingsAndTheFormNameIsInTheirBundles) {
    // Read the bundles afresh rather than through the app's caches.
    kit::Bundle app(LUMO_SOURCE_DIR "/Resources", {LUMO_BINARY_DIR "/Resources"});
    ASSERT_NE(openSettings(), nullptr);
    // The names come from the list the screen itself uses, so the picture of an added row is
    // checked without a change here.
    for (const auto& item : settings->viewModel->settingsArray) {
        SCOPED_TRACE(item.image);
        EXPECT_TRUE(app.pathForResource(item.image, "png").has_value());
    }
    // These two names are written out by hand, so renaming either picture means changing it here
    // too.
    for (const char* name : {"back_icon", "chevron_right_icon"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(app.pathForResource(name, "png").has_value());
    }
    for (const char* name :
         {morrow::FeedbackOptionCell::selectedImageName, morrow::FeedbackOptionCell::unselectedImageName,
          morrow::MorrowFeedbackViewController::closeImageName}) {
        SCOPED_TRACE(name);
        // The form's pictures are looked up in its own module's bundle, not in the app's.
        EXPECT_TRUE(morrow::moduleBundle().pathForResource(name, "png").has_value());
    }
}

TEST_F(Settings, ContactOpensTheFormWithTheAppsSubjectsAddressLookAndDeviceInformation) {
    ASSERT_NE(openSettings(), nullptr);
    tapRow(contactRow);
    auto shown = form();
    ASSERT_NE(shown, nullptr);
    // The configuration is optional and is dereferenced just below, so the test must stop here if
    // there is none.
    ASSERT_TRUE(shown->config.has_value());
    const auto& config = *shown->config;
    std::vector<std::string> subjects;
    for (const auto& type : config.feedbackTypes)
        subjects.push_back(type.title);
    EXPECT_EQ(subjects, (std::vector<std::string>{"Payments", "Bugs", "Suggestions", "Other"}));
    EXPECT_EQ(config.feedbackMailAddress, "care@lumo.test");
    EXPECT_EQ(config.pageTitle, "Send Feedback");
    // The match is exact, so both spaces count. Mail from sendFeedbackMail has a different
    // subject, with a single space.
    EXPECT_EQ(config.subjectText, "Lumo  Feedback");
    EXPECT_EQ(config.mailInfo, phoneBlock);
    // Colour parts run from 0 to 1, so 24 of 255 is about 0.094.
    const kit::Color dark{24 / 255.0, 24 / 255.0, 24 / 255.0, 1};
    EXPECT_EQ(config.cellBackgroundColor, dark);
    EXPECT_EQ(config.cellTextColor, kit::Color::white());
    EXPECT_FALSE(config.cellTextFont.has_value());
    EXPECT_EQ(config.cellCornerRadius, 10);
    EXPECT_EQ(config.pageBackgroundColor, kit::Color::black());
    EXPECT_EQ(config.submitButtonDeactiveBackgroundColor, dark);
    EXPECT_EQ(config.submitButtonActiveBackgroundColor, kit::Color::white());
    EXPECT_EQ(config.submitButtonDeactiveTextColor, (kit::Color{1, 1, 1, 0.4962}));
    EXPECT_EQ(config.submitButtonActiveTextColor, kit::Color::black());
    // The fonts are optional too, and reading the name of a missing one would be undefined.
    ASSERT_TRUE(config.submitButtonFont && config.titleFont && config.headerLabelFont);
    EXPECT_EQ(config.submitButtonFont->name, "SFProDisplay-Bold");
    EXPECT_EQ(config.submitButtonFont->size, 17);
    EXPECT_EQ(config.titleFont->name, "SFProDisplay-Bold");
    EXPECT_EQ(config.titleFont->size, 15);
    EXPECT_FALSE(config.headerTitleColor.has_value());
    EXPECT_EQ(config.headerLabelFont->name, "SFProDisplay-Semibold");
    EXPECT_EQ(config.headerLabelFont->size, 17);

    // Bugs, a comment, Submit: the mail carries the block after the comment.
    std::dynamic_pointer_cast<morrow::FeedbackOptionCell>(shown->tblList()->cellForItem({0, 1}));
    // Section 0 holds the subjects in the order checked above, so item 1 is "Bugs". The comment
    // field is in section 1.
    shown->tblList()->selectItem({0, 1});
    auto comment =
        std::dynamic_pointer_cast<morrow::CommentTableViewCell>(shown->tblList()->cellForItem({1, 0}));
    // Enters the text as a change made by the user, which is how the form gets to know the
    // comment.
    comment->commentTextView->userChangedText("The cards do not swipe");
    shown->btnSubmit()->tap();
    ASSERT_EQ(fakes->mail->drafts.size(), 1u);
    EXPECT_EQ(fakes->mail->drafts[0].recipients, std::vector<std::string>{"care@lumo.test"});
    EXPECT_EQ(fakes->mail->drafts[0].subject, "Lumo  Feedback");
    EXPECT_EQ(fakes->mail->drafts[0].body,
              std::string("Issue: Bugs\nFeedback: The cards do not swipe\n\n ") + phoneBlock);
}

// The second call comes while the first composer is still open and must not make another draft.
// The five line breaks stand between the text and the first line of the block.
TEST_F(Settings, TheFeedbackMailHasTheTextFiveLineBreaksAndTheInformationBlock) {
    ASSERT_NE(openSettings(), nullptr);
    sendFeedbackMail(*settings, "Two faces in one picture");
    sendFeedbackMail(*settings, "Two faces in one picture"); // a double tap
    ASSERT_EQ(fakes->mail->drafts.size(), 1u);
    // Refers into the list of drafts, which grows with the next mail, so it should not be read
    // after that.
    const auto& draft = fakes->mail->drafts[0];
    EXPECT_EQ(draft.recipients, std::vector<std::string>{"care@lumo.test"});
    EXPECT_EQ(draft.subject, "Lumo Feedback");
    EXPECT_EQ(draft.body, std::string("Feedback:\nTwo faces in one picture\n\n\n\n\n") + phoneBlock);
    EXPECT_FALSE(draft.bodyIsHTML);

    // Once the composer has closed, the next mail may open.
    fakes->mail->finish(kit::MailComposeResult::sent);
    sendFeedbackMail(*settings, "Again");
    EXPECT_EQ(fakes->mail->drafts.size(), 2u);
    EXPECT_EQ(alert(), nullptr);
}

// Two ways lead to the same alert. With no mail configured no draft is made at all; with mail
// configured one draft is made, and the alert follows when the composer reports that it failed.
TEST_F(Settings, WithoutMailTheFeedbackMailShowsTheEmailProblemAlertInstead) {
    for (bool programOpens : {false, true}) {
        SCOPED_TRACE(programOpens ? "mail configured, but the program cannot open" : "no mail configured");
        fakes->mail->canSend = programOpens;
        // Emptied on each pass, because the counts below are for this pass alone.
        fakes->mail->drafts.clear();
        ASSERT_NE(openSettings(), nullptr);
        sendFeedbackMail(*settings, "Hello");
        if (programOpens) {
            EXPECT_EQ(fakes->mail->drafts.size(), 1u);
            fakes->mail->finish(kit::MailComposeResult::failed);
        } else {
            EXPECT_TRUE(fakes->mail->drafts.empty());
        }
        // The alert is looked for only after the queue has run, since showing it may be queued.
        queue->runUntilIdle();
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->alertTitle(), "E-mail Problem");
        EXPECT_EQ(alert()->message(), "Your email app is not configured");
        ASSERT_EQ(alert()->actions().size(), 1u);
        EXPECT_EQ(alert()->actions()[0].title, "OK");
        EXPECT_EQ(alert()->actions()[0].style, kit::AlertActionStyle::defaultStyle);
        EXPECT_TRUE(tapAlert("OK"));
        // Closing the alert must leave none behind, or the next pass could mistake the old one for
        // its own.
        EXPECT_EQ(alert(), nullptr);
    }
}

// Follows one screen through a cancelled request, a confirmed one, a repeated one and the success
// that replaces the whole window content.
TEST_F(Settings, DeleteMyDataAsksFirstThenDeletesOnceAndStartsAgainAsOnAFirstRun) {
    ASSERT_NE(openSettings(), nullptr);
    tapRow(deleteRow);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Delete my data?");
    ASSERT_EQ(alert()->actions().size(), 2u);
    EXPECT_EQ(alert()->actions()[0].title, "Cancel");
    EXPECT_EQ(alert()->actions()[1].title, "Delete");
    EXPECT_TRUE(tapAlert("Cancel"));
    // The count shows that opening the question and cancelling it sends nothing.
    EXPECT_EQ(deletion->requests, 0);

    tapRow(deleteRow);
    EXPECT_TRUE(tapAlert("Delete"));
    EXPECT_EQ(deletion->requests, 1);
    EXPECT_TRUE(settings->progressOverlay()->isShowing());
    // Asked again while the first request runs: nothing more is sent.
    tapRow(deleteRow);
    // The question is still asked the second time, but confirming it leaves the count at 1 because
    // the first request has not been answered.
    EXPECT_TRUE(tapAlert("Delete"));
    EXPECT_EQ(deletion->requests, 1);

    // No error text means success. The restart is then looked for at the window's root, not on the
    // old stack.
    deletion->answer(std::nullopt);
    queue->runUntilIdle();
    auto restarted = std::dynamic_pointer_cast<kit::NavigationController>(window->rootViewController());
    ASSERT_NE(restarted, nullptr);
    // The fixture still holds the old stack, so a new controller can't have been given the same
    // address and the comparison is sound.
    EXPECT_NE(restarted, stack);
    EXPECT_NE(std::dynamic_pointer_cast<SplashViewController>(restarted->topViewController()), nullptr);
}

// The first case has the fake answer with an error. In the second no deletion is installed, so
// there is nobody to answer and the message comes from the app itself. Either way the overlay goes
// and the window keeps its root.
TEST_F(Settings, AFailedDeletionSaysWhyAndKeepsTheUserWhereTheyAre) {
    struct Case {
        const char* label;
        bool installed;
        const char* message;
    };
    for (const auto& c :
         {Case{"server error", true, "The server could not be reached."},
          Case{"no deletion in this build", false, "Deleting data is not available in this build."}}) {
        SCOPED_TRACE(c.label);
        MyDataDeletion::setShared(c.installed ? deletion : nullptr);
        ASSERT_NE(openSettings(), nullptr);
        tapRow(deleteRow);
        EXPECT_TRUE(tapAlert("Delete"));
        // With no deletion installed the fake never got a request, so there is nothing to answer.
        if (c.installed) deletion->answer(c.message);
        queue->runUntilIdle();
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->alertTitle(), "Your data could not be deleted");
        EXPECT_EQ(alert()->message(), c.message);
        EXPECT_FALSE(settings->progressOverlay()->isShowing());
        EXPECT_TRUE(tapAlert("OK"));
        EXPECT_EQ(window->rootViewController(), stack);
        EXPECT_EQ(stack->topViewController(), settings);
    }
}

// The app's own deletion (the backend's eraser behind it): a refusal keeps everything and says why in
// words a person can act on; success also forgets what the engines held of the user.
TEST_F(Settings, TheAppsDeletionAnswersInWordsAndForgetsTheUserInMemory) {
    // Called directly rather than through the screen, so the answer handed to the completion can
    // be compared as it is.
    auto appDeletion = std::make_shared<UserDataDeletion>();
    MyDataDeletion::setShared(appDeletion);
    struct Case {
        const char* label;
        std::optional<cloud::Error> refusal;
        std::optional<std::string> answer;
    };
    const std::array cases{
        Case{"unreachable", cloud::Error::unavailable("offline"), UserDataDeletion::unreachableMessage},
        Case{"refused", cloud::Error::permissionDenied("no"),
             "The server answered: permission-denied: no. Please try again."},
        Case{"done", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The four pieces of user data are put in place again for each case, so a refusal has
        // something to keep and a success something to remove.
        auto& checker = PhotoChecker::shared();
        checker.resultedModelId = "m1";
        VideoGenerator::shared().userGeneratedVideos.resize(1);
        PhotoGenerator::shared().updatePrompt("my cat at the beach");
        VideoGenerator::shared().setCurrentUserPrompt("my dog surfing");
        if (c.refusal) cloud->fail("deleteUserData", *c.refusal);
        // The outer optional tells whether the completion ran, the inner one what it said. Success
        // is an empty inner value, which a single optional could not tell from no answer at all.
        std::optional<std::optional<std::string>> answered;
        // The lambda writes to a local by reference, so the queue has to run before this pass of
        // the loop ends.
        appDeletion->deleteMyData([&](std::optional<std::string> error) { answered = error; });
        queue->runUntilIdle();
        ASSERT_TRUE(answered.has_value());
        EXPECT_EQ(*answered, c.answer);
        // With a refusal the right side is false, so the data must still be there; without one it
        // is true, so the data must be gone. The same reading holds for the checks below.
        EXPECT_EQ(checker.resultedModelId.empty(), !c.refusal);
        EXPECT_EQ(VideoGenerator::shared().userGeneratedVideos.empty(), !c.refusal);
        // The typed prompts are the user's too: the next first run starts from blank fields.
        EXPECT_EQ(PhotoGenerator::shared().currentUserPrompt.empty(), !c.refusal);
        EXPECT_EQ(VideoGenerator::shared().currentUserPrompt().empty(), !c.refusal);
    }
    // These shared objects outlive the test, so nothing put into them here may reach the next one.
    PhotoChecker::shared().resultedModelId.clear();
    VideoGenerator::shared().userGeneratedVideos.clear();
}

TEST_F(Settings, ADeletionThatFailsAfterThePersonLeftSettingsIsStillTold) {
    ASSERT_NE(openSettings(), nullptr);
    tapRow(deleteRow);
    EXPECT_TRUE(tapAlert("Delete"));
    stack->popViewController(true);
    settle();
    // Drops the fixture's own reference, so that it doesn't keep the popped screen alive until the
    // answer arrives. The failure must be told without relying on that screen being in view.
    settings.reset();
    queue->runUntilIdle();

    deletion->answer("The server could not be reached.");
    queue->runUntilIdle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Your data could not be deleted");
    EXPECT_EQ(alert()->message(), "The server could not be reached.");
    EXPECT_EQ(window->rootViewController(), stack) << "the person stays where they are";
}

// openSettings() is not used here, because the counts have to be taken after the home is showing
// and before the gear is tapped. That way only what settings creates can make a difference.
TEST_F(Settings, LeavingSettingsEndsEverythingItStarted) {
    home = std::make_shared<HeadshotViewController>();
    stack = show(home);
    auto before = lifetimeCounts();
    // Watches the screen without keeping it alive.
    std::weak_ptr<SettingsViewController> gone;
    {
        home->settingsButton()->tap();
        settle();
        auto shown = std::dynamic_pointer_cast<SettingsViewController>(stack->topViewController());
        ASSERT_NE(shown, nullptr);
        gone = shown;
        // tapRow() works on the fixture's member, so the screen has to be stored there as well.
        // That second strong reference is reset before the block ends, and the local one goes with
        // the block.
        settings = shown;
        tapRow(rateRow); // opens a page; nothing stays behind
        shown->backButton()->tap();
        settle();
        settings.reset();
    }
    // Settles once more after the last references are gone, so work still queued can finish and
    // let go of what it holds before the counts are compared.
    settle();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(lifetimeCounts(), before);
}
