// The feedback form on its own, as any app would open it: a host screen in the key window, the
// mail composer and keyboard as doubles, time on the virtual clock.
#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Testing/ServiceDoubles.h"
#include "Kit/Testing/TestDevice.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/Window.h"
#include "MorrowFeedback/CommentTableViewCell.h"
#include "MorrowFeedback/FeedbackOptionCell.h"
#include "MorrowFeedback/MorrowFeedback.h"
#include "MorrowFeedback/MorrowFeedbackViewController.h"
#include "MorrowFeedback/UIColor+Hex.h"
#include "MorrowFeedback/resource_bundle_accessor.h"

#include <gtest/gtest.h>

using namespace morrow;

namespace {

// A full configuration that tests copy and then strip or change. It leaves out the header colour
// and the corner radius: the form then uses its own grey for headers and a radius of 10, which is
// why a later test has to empty cellCornerRadius to reach the other case.
FeedbackConfig sampleConfig() {
    FeedbackConfig config;
    config.feedbackTypes = {{"Payments"}, {"Bugs"}, {"Suggestions"}, {"Other"}};
    config.feedbackMailAddress = "help@example.org";
    config.pageTitle = "Send Feedback";
    // The double blank here, and the blank before the line break in mailInfo, must reach the mail
    // unchanged.
    config.subjectText = "Sample  Feedback";
    config.mailInfo = "AppName: Sample \nDeviceId: 42";
    config.cellBackgroundColor = kit::Color{24 / 255.0, 24 / 255.0, 24 / 255.0, 1};
    config.cellTextColor = kit::Color::white();
    config.pageBackgroundColor = kit::Color::black();
    config.submitButtonDeactiveBackgroundColor = kit::Color{24 / 255.0, 24 / 255.0, 24 / 255.0, 1};
    config.submitButtonActiveBackgroundColor = kit::Color::white();
    config.submitButtonDeactiveTextColor = kit::Color{1, 1, 1, 0.4962};
    config.submitButtonActiveTextColor = kit::Color::black();
    config.titleFont = kit::Font{"SFProDisplay-Bold", "SFProDisplay", 15};
    config.headerLabelFont = kit::Font{"SFProDisplay-Semibold", "SFProDisplay", 17};
    return config;
}

// Opens the form over a host screen and offers helpers that act and then run the queue until idle,
// so that a check after such a helper sees the finished effect. The helpers work on the form kept
// by the last open().
class FeedbackForm : public ::testing::Test {
  protected:
    FeedbackForm() {
        fakes = kit::testing::FakeServices::install();
        window = std::make_shared<kit::Window>();
        kit::Window::setKey(window);
        host = std::make_shared<kit::ViewController>("Host");
        window->setRootViewController(host);
        device.queue->runUntilIdle();
    }
    ~FeedbackForm() override {
        window->setRootViewController(nullptr);
        device.queue->runUntilIdle();
        kit::Window::setKey(nullptr);
    }

    // The configuration is taken by value, so a test's own copy is left alone. The result is null
    // when the host refuses, and form is overwritten with it.
    std::shared_ptr<MorrowFeedbackViewController> open(FeedbackConfig config = sampleConfig()) {
        form = MorrowFeedback{std::move(config), host}.present();
        device.queue->runUntilIdle();
        return form;
    }
    std::shared_ptr<FeedbackOptionCell> subjectRow(int item) {
        return std::dynamic_pointer_cast<FeedbackOptionCell>(form->tblList()->cellForItem({0, item}));
    }
    std::shared_ptr<CommentTableViewCell> commentRow() {
        return std::dynamic_pointer_cast<CommentTableViewCell>(form->tblList()->cellForItem({1, 0}));
    }
    // The row is asked for first, with its result unused, so that its cell has been made before
    // the selection arrives.
    void choose(int item) {
        subjectRow(item);
        form->tblList()->selectItem({0, item});
        device.queue->runUntilIdle();
    }
    // Replaces the whole text and does not append to it: "Hello" followed by an empty text leaves
    // the comment empty.
    void type(const std::string& text) {
        commentRow()->commentTextView->userChangedText(text);
        device.queue->runUntilIdle();
    }
    void submit() {
        form->btnSubmit()->tap();
        device.queue->runUntilIdle();
    }
    // Alerts are looked for on the form, not on the host. Null means no form, nothing presented,
    // or something that is not an alert.
    [[nodiscard]] std::shared_ptr<kit::AlertController> alert() const {
        return form ? std::dynamic_pointer_cast<kit::AlertController>(form->presentedViewController())
                    : nullptr;
    }
    [[nodiscard]] bool formIsShown() const { return form && host->presentedViewController() == form; }
    // Cuts folder and extension from the picture's path, so that the rest can be compared with the
    // image name constants.
    [[nodiscard]] static std::string selectionPicture(const FeedbackOptionCell& cell) {
        return std::filesystem::path(cell.imgSelection->source()).stem().string();
    }

    TestDevice device;
    std::shared_ptr<kit::testing::FakeServices> fakes;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::ViewController> host;
    std::shared_ptr<MorrowFeedbackViewController> form;
};

} // namespace

TEST_F(FeedbackForm, ShowsTheSubjectsUnderSelectASubjectThenOneCommentRowInTheCallersLook) {
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(formIsShown());
    auto list = form->tblList();
    ASSERT_EQ(list->numberOfSections(), 2);
    EXPECT_EQ(list->numberOfItems(0), 4);
    EXPECT_EQ(list->numberOfItems(1), 1);
    EXPECT_FALSE(list->layout().showsSeparators);

    auto subjects = list->header(0);
    ASSERT_TRUE(subjects.has_value());
    EXPECT_EQ(subjects->second, 40);
    auto subjectsLabel = std::dynamic_pointer_cast<kit::Label>(subjects->first->child("headerLabel"));
    ASSERT_NE(subjectsLabel, nullptr);
    EXPECT_EQ(subjectsLabel->text(), "Select a subject");
    // No header colour given: the form's own grey.
    EXPECT_EQ(subjectsLabel->textColor(), (kit::Color{143 / 255.0, 146 / 255.0, 160 / 255.0, 1}));
    EXPECT_EQ(subjectsLabel->fontName(), "SFProDisplay-Semibold");
    auto comment = list->header(1);
    ASSERT_TRUE(comment.has_value());
    EXPECT_EQ(std::dynamic_pointer_cast<kit::Label>(comment->first->child("headerLabel"))->text(), "Comment");

    EXPECT_EQ(form->lblTitle()->text(), "Send Feedback");
    EXPECT_EQ(form->lblTitle()->fontName(), "SFProDisplay-Bold");
    EXPECT_EQ(form->view().backgroundColor(), kit::Color::black());
    // Inactive until something is written.
    EXPECT_EQ(form->btnSubmit()->backgroundColor(), (kit::Color{24 / 255.0, 24 / 255.0, 24 / 255.0, 1}));
    EXPECT_EQ(form->btnSubmit()->titleColor()->hex(), (kit::Color{1, 1, 1, 0.4962}).hex());
    EXPECT_EQ(form->btnSubmit()->cornerRadius(), 10);

    auto bugs = subjectRow(1);
    ASSERT_NE(bugs, nullptr);
    EXPECT_EQ(bugs->lblTitle->text(), "Bugs");
    EXPECT_EQ(bugs->lblTitle->textColor(), kit::Color::white());
    EXPECT_EQ(bugs->containerView->cornerRadius(), 10);
    EXPECT_EQ(selectionPicture(*bugs), FeedbackOptionCell::unselectedImageName);

    auto cell = commentRow();
    ASSERT_NE(cell, nullptr);
    // The placeholder is the field's own text in grey, not a separate label, so the form must not
    // mistake it for a comment.
    EXPECT_EQ(cell->commentTextView->text(), "Tell us about the problem");
    EXPECT_EQ(cell->commentTextView->textColor(), (kit::Color{143 / 255.0, 146 / 255.0, 160 / 255.0, 1}));
    EXPECT_EQ(cell->commentTextView->cornerRadius(), 10);
    EXPECT_EQ(cell->commentTextView->returnKeyType(), "done");
}

TEST_F(FeedbackForm, BothSelectionPicturesAreInTheModulesBundle) {
    for (const char* name :
         {FeedbackOptionCell::selectedImageName, FeedbackOptionCell::unselectedImageName}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(moduleImagePath(name).has_value());
    }
}

TEST_F(FeedbackForm, WithoutCornerRadiusTheSubmitButtonRoundsByTwelveAndTheHeaderTakesTheGivenColour) {
    auto config = sampleConfig();
    // An empty radius is different from the default of 10: it makes the submit button fall back to
    // 12.
    config.cellCornerRadius = std::nullopt;
    config.headerTitleColor = kit::Color{1, 0, 0, 1};
    open(config);
    EXPECT_EQ(form->btnSubmit()->cornerRadius(), 12);
    auto label =
        std::dynamic_pointer_cast<kit::Label>(form->tblList()->header(0)->first->child("headerLabel"));
    EXPECT_EQ(label->textColor(), (kit::Color{1, 0, 0, 1}));
}

TEST_F(FeedbackForm, ChoosingASubjectMarksOnlyThatRowAndTouchingTheCommentRowChangesNothing) {
    open();
    choose(1);
    ASSERT_TRUE(form->selectedFeedback.has_value());
    EXPECT_EQ(form->selectedFeedback->title, "Bugs");
    EXPECT_EQ(selectionPicture(*subjectRow(1)), FeedbackOptionCell::selectedImageName);

    choose(3);
    EXPECT_EQ(form->selectedFeedback->title, "Other");
    EXPECT_EQ(selectionPicture(*subjectRow(1)), FeedbackOptionCell::unselectedImageName);
    EXPECT_EQ(selectionPicture(*subjectRow(3)), FeedbackOptionCell::selectedImageName);
    // Looks for the same object: the weak pointer must still lead to the cell that the table hands
    // out for row 3.
    EXPECT_EQ(form->selectedCell.lock(), subjectRow(3));

    commentRow();
    // Section 1 holds the comment row; selecting it must not be read as choosing a subject.
    form->tblList()->selectItem({1, 0});
    EXPECT_EQ(form->selectedFeedback->title, "Other");
    EXPECT_EQ(selectionPicture(*subjectRow(3)), FeedbackOptionCell::selectedImageName);
}

TEST_F(FeedbackForm, SubmitAsksForWhatIsMissingBeforeItOpensTheMail) {
    struct Case {
        const char* label;
        std::optional<int> subject;
        std::vector<std::string> typing; // the text after each change
        const char* alertTitle;          // none: the mail opens
    };
    // Never typed leaves the comment without a value, cleared leaves an empty text, and blanks
    // leave a text that is not empty; the three must end in the same alert.
    const std::array cases{
        Case{"no subject", std::nullopt, {"It crashed"}, "Please select subject"},
        Case{"never typed", 1, {}, "Please write comment"},
        Case{"typed, then cleared", 1, {"I", ""}, "Please write comment"},
        Case{"only spaces and a line break", 1, {"  ", "  \n"}, "Please write comment"},
        Case{"ok", 1, {"It crashed"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The doubles live as long as the fixture, so drafts of an earlier case would otherwise be
        // counted again.
        fakes->mail->drafts.clear();
        open();
        ASSERT_TRUE(formIsShown());
        if (c.subject) choose(*c.subject);
        for (const auto& text : c.typing)
            type(text);
        submit();
        if (c.alertTitle) {
            ASSERT_NE(alert(), nullptr);
            EXPECT_EQ(alert()->alertTitle(), c.alertTitle);
            EXPECT_EQ(alert()->message(), "");
            ASSERT_EQ(alert()->actions().size(), 1u);
            EXPECT_EQ(alert()->actions()[0].title, "Ok");
            EXPECT_TRUE(fakes->mail->drafts.empty());
            alert()->tapAction(0);
            device.queue->runUntilIdle();
            EXPECT_EQ(alert(), nullptr);
            EXPECT_TRUE(formIsShown());
        } else {
            EXPECT_EQ(alert(), nullptr);
            EXPECT_EQ(fakes->mail->drafts.size(), 1u);
            fakes->mail->finish(kit::MailComposeResult::cancelled);
        }
        // A host that still presents something refuses a new form, so the page is taken down and a
        // full second lets the delayed closing run out before the next open().
        host->dismiss(false);
        device.queue->advance(1);
        device.queue->runUntilIdle();
    }
}

TEST_F(FeedbackForm, TheMailGoesToTheConfiguredAddressWithTheSubjectCommentAndInformation) {
    open();
    choose(1);
    type("The picture");
    type("The picture is blurry");
    submit();
    ASSERT_EQ(fakes->mail->drafts.size(), 1u);
    const auto& draft = fakes->mail->drafts[0];
    EXPECT_EQ(draft.recipients, std::vector<std::string>{"help@example.org"});
    EXPECT_EQ(draft.subject, "Sample  Feedback");
    // Built from the subject's title, the last text typed, an empty line, and one blank before the
    // information, which is why the third part starts with " AppName" and keeps its own line
    // break.
    EXPECT_EQ(draft.body, "Issue: Bugs\nFeedback: The picture is blurry\n\n AppName: Sample \nDeviceId: 42");
    EXPECT_FALSE(draft.bodyIsHTML);
}

TEST_F(FeedbackForm, WithoutSubjectTextOrMailInfoTheMailHasAnEmptySubjectAndEndsAfterTheComment) {
    auto config = sampleConfig();
    config.subjectText.reset();
    config.mailInfo.reset();
    open(config);
    choose(0);
    type("Charged twice");
    submit();
    ASSERT_EQ(fakes->mail->drafts.size(), 1u);
    EXPECT_EQ(fakes->mail->drafts[0].subject, "");
    // The empty line and the single blank are written even when no information follows.
    EXPECT_EQ(fakes->mail->drafts[0].body, "Issue: Payments\nFeedback: Charged twice\n\n ");
}

TEST_F(FeedbackForm, ADoubleTapOnSubmitOpensOneComposer) {
    open();
    choose(2);
    type("Dark mode");
    submit();
    // The first submit() has already drained the queue, so this tap arrives with the composer
    // open.
    submit();
    EXPECT_EQ(fakes->mail->drafts.size(), 1u);
}

TEST_F(FeedbackForm, WhenNoMailCanBeSentAnAlertSaysSoAndTheFormStays) {
    fakes->mail->canSend = false;
    open();
    choose(1);
    type("It crashed");
    submit();
    EXPECT_TRUE(fakes->mail->drafts.empty());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "E-mail Problem");
    EXPECT_EQ(alert()->message(), "Your email app is not configured");
    alert()->tapAction(0);
    // A second is well past the closing delay, so a form that had started to close would be gone
    // by now.
    device.queue->advance(1);
    device.queue->runUntilIdle();
    EXPECT_TRUE(formIsShown());
}

TEST_F(FeedbackForm, AMailProgramThatCannotOpenLeavesTheFormAsItWasWithAnAlert) {
    open();
    choose(1);
    type("It crashed");
    submit();
    // A failed composer, unlike a sent or cancelled one, does not close the form.
    fakes->mail->finish(kit::MailComposeResult::failed);
    device.queue->advance(1);
    device.queue->runUntilIdle();
    EXPECT_TRUE(formIsShown());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "E-mail Problem");
    alert()->tapAction(0);
    device.queue->runUntilIdle();
    EXPECT_EQ(form->comment, "It crashed");
    submit();
    // Drafts add up: the failed one and the new one make two, which shows that submitting works
    // again after a failure.
    EXPECT_EQ(fakes->mail->drafts.size(), 2u);
}

TEST_F(FeedbackForm, TheFormClosesATwelfthOfASecondAfterTheComposerWhateverItsResultAndLeavesNothingRunning) {
    // Taken before a form exists, as the measure for leftovers: observers and delayed calls must
    // be back at these numbers after each round.
    auto before =
        std::make_pair(kit::NotificationCenter::defaultCenter().observerCount(), kit::pendingDelayedCalls());
    for (auto result : {kit::MailComposeResult::sent, kit::MailComposeResult::cancelled}) {
        SCOPED_TRACE(static_cast<int>(result));
        open();
        choose(1);
        type("It crashed");
        submit();
        fakes->mail->finish(result);
        device.queue->runUntilIdle();
        // The form is still up at 0.11 seconds and gone at 0.11 + 0.02 = 0.13, so the delay is
        // pinned between the two.
        device.queue->advance(0.11);
        EXPECT_TRUE(formIsShown());
        device.queue->advance(0.02);
        device.queue->runUntilIdle();
        EXPECT_FALSE(formIsShown());
        device.queue->advance(1);
        // The test's own pointer would keep the closed form alive, along with whatever it still
        // observes, so it is released before counting.
        form.reset();
        device.queue->runUntilIdle();
        EXPECT_EQ(std::make_pair(kit::NotificationCenter::defaultCenter().observerCount(),
                                 kit::pendingDelayedCalls()),
                  before);
    }
}

TEST_F(FeedbackForm, TheCommentCellSwapsItsPlaceholderAndTheSubmitLookFollowsTheText) {
    open();
    auto cell = commentRow();
    auto field = cell->commentTextView;
    // Focusing removes the placeholder and takes the cell text colour, but the comment still has
    // no value, as nothing has been typed.
    field->beginEditing();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->textColor(), kit::Color::white());
    EXPECT_FALSE(form->comment.has_value());

    type("Hello");
    EXPECT_EQ(form->comment, "Hello");
    EXPECT_EQ(form->btnSubmit()->backgroundColor(), kit::Color::white());
    EXPECT_EQ(form->btnSubmit()->titleColor(), kit::Color::black());

    type("");
    // Empty text, not no value: once something was typed, clearing it does not bring back the
    // initial state.
    EXPECT_EQ(form->comment, "");
    EXPECT_EQ(form->btnSubmit()->backgroundColor(), (kit::Color{24 / 255.0, 24 / 255.0, 24 / 255.0, 1}));

    // Leaving the field empty brings the placeholder back; the comment stays empty.
    field->endEditing();
    EXPECT_EQ(field->text(), "Tell us about the problem");
    EXPECT_TRUE(cell->showsPlaceholder());
    EXPECT_EQ(form->comment, "");

    // The return key ("done") takes its line break and puts the keyboard away.
    type("Two lines");
    // Typing made the field first responder again after endEditing, so the return key has a focus
    // to give up.
    EXPECT_TRUE(field->isFirstResponder());
    type("Two lines\n");
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "Two lines\n");
    EXPECT_EQ(form->comment, "Two lines\n");
}

TEST_F(FeedbackForm, TheKeyboardLiftsThePageByItsHeightAndATapAnywhereEndsEditing) {
    open();
    auto& center = kit::NotificationCenter::defaultCenter();
    center.post(kit::Notification{kit::keyboardWillShowNotification, {}, {{"height", 291.0}}});
    EXPECT_TRUE(form->isKeyboardShow);
    // Negative lifts the page: a keyboard 291 high gives a top constant of -291, and hiding it
    // returns to 0.
    EXPECT_EQ(form->pageTopConstraint()->constant(), -291);
    EXPECT_EQ(form->pageTopConstraint()->properties()["animationDuration"], 0.05);
    center.post(kit::keyboardWillHideNotification);
    EXPECT_FALSE(form->isKeyboardShow);
    EXPECT_EQ(form->pageTopConstraint()->constant(), 0);

    auto field = commentRow()->commentTextView;
    field->beginEditing();
    ASSERT_TRUE(field->isFirstResponder());
    form->view().tap();
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(FeedbackForm, WithNoSubjectsThereAreNoRowsAndSubmitAlwaysAsksForOne) {
    auto config = sampleConfig();
    // The section remains with zero rows, so there is no subject to choose and the comment alone
    // does not help.
    config.feedbackTypes.clear();
    open(config);
    EXPECT_EQ(form->tblList()->numberOfItems(0), 0);
    type("Something");
    submit();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Please select subject");
}

TEST_F(FeedbackForm, TheCloseButtonDismissesTheForm) {
    open();
    form->btnClose()->tap();
    device.queue->runUntilIdle();
    EXPECT_FALSE(formIsShown());
}

TEST_F(FeedbackForm, AHostAlreadyPresentingSomethingGetsNoSecondForm) {
    ASSERT_NE(open(), nullptr);
    // Called directly because open() would replace form with the null result, and the next check
    // needs the first form.
    EXPECT_EQ((MorrowFeedback{sampleConfig(), host}.present()), nullptr);
    EXPECT_EQ(host->presentedViewController(), form);
}

TEST(FeedbackColour, TextsWithHashAndEightHexDigitsGiveAColourAndAnythingElseNone) {
    struct Case {
        const char* text;
        std::optional<kit::Color> expected;
    };
    // The text is a hash and eight hex digits for red, green, blue and alpha, in either case:
    // "#ffffff80" gives white with alpha 128 / 255, about 0.5. Six digits without alpha are
    // refused. "#-1182500" and "# 161825F" have the right length but carry a sign or a blank,
    // which common number parsers accept, so each character has to be a hex digit.
    const std::array cases{
        Case{"#161825FF", kit::Color{0x16 / 255.0, 0x18 / 255.0, 0x25 / 255.0, 1}},
        Case{"#ffffff80", kit::Color{1, 1, 1, 0x80 / 255.0}},
        Case{"#00000000", kit::Color{0, 0, 0, 0}},
        Case{"#161825", std::nullopt},
        Case{"161825FF", std::nullopt},
        Case{"#161825FF0", std::nullopt},
        Case{"#16182G5F", std::nullopt},
        Case{"#-1182500", std::nullopt},
        Case{"# 161825F", std::nullopt},
        Case{"", std::nullopt},
        Case{"#", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(colorFromHexString(c.text), c.expected);
    }
}

TEST(FeedbackBundle, AMissingBundleStopsTheProcessNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process starts the binary afresh, so the changed variable stays inside it and does
    // not reach other tests. The last argument of setenv, 1, replaces a value that is already set.
    EXPECT_DEATH(
        {
            setenv("MORROW_FEEDBACK_RESOURCES", "/nonexistent/morrow", 1);
            (void)moduleBundle();
        },
        "unable to find bundle named MorrowFeedback_MorrowFeedback");
}
