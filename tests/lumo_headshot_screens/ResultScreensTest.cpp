// The result cards, the checked screen and the report form.
#include "HeadshotScreenTest.h"

#include "Cloud/Json.h"
#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/headshot/CheckedViewController.h"
#include "Lumo/headshot/CreatingViewController.h"
#include "Lumo/headshot/FeedbackViewController.h"
#include "Lumo/headshot/PickCategoryViewController.h"
#include "Lumo/headshot/ResultCardsViewController.h"

#include <gmock/gmock.h>

using namespace lumo;
using lumo::testing::HeadshotScreenTest;

namespace {

// Checks what follows a finished pack: its photos dealt as cards to save or delete, the form for
// reporting a photo, and the checked screen that asks for another pack. A getResult reply is
// usually built here and queued by openCards before the screen opens, so that it is ready when the
// request goes out. The tests then swipe or tap, run the queue, let the image loader answer where
// a download is under way, and look at the stack, the alert, the logged events and the stored
// defaults. Events and cloud calls pile up within a test, so looping cases compare against a count
// taken beforehand.
cloud::Value results(std::vector<std::string> addresses) {
    cloud::Value::List list(addresses.begin(), addresses.end());
    return cloud::Value::Map{{"body", cloud::Value::Map{{"results", list}}}};
}

// Three different addresses in a fixed order, so the source of the top card alone tells how many
// cards have gone.
const std::vector<std::string> threePhotos{"https://cdn.example/p1/0.jpg", "https://cdn.example/p1/1.jpg",
                                           "https://cdn.example/p1/2.jpg"};

// Opens the cards for model m1 and pack p1, reads the card on top, and prepares a stored model
// image for the tests that ask for a new pack.
class ResultScreens : public HeadshotScreenTest {
  protected:
    // The reply has to be queued before the screen opens. With nullopt none is queued and the test
    // answers for itself. Running the queue afterwards lets the reply reach the screen, so callers
    // get a screen that has already dealt its cards or shown its alert.
    std::shared_ptr<ResultCardsViewController> openCards(std::optional<cloud::Result<cloud::Value>> reply) {
        if (reply) cloud->queueReply("getResult", *reply);
        auto cards = open<ResultCardsViewController>(Screens::resultCards, [](ResultCardsViewController& s) {
            s.modelId = "m1";
            s.packId = "p1";
        });
        queue->runUntilIdle();
        return cards;
    }
    // The first visible entry is the top card, and its picture is the child named "image". An
    // empty deck gives an empty text instead of reaching for a card that is not there.
    std::string cardAddress(ResultCardsViewController& cards) {
        auto shown = cards.imageCards->visibleCards();
        if (shown.empty()) return "";
        return std::dynamic_pointer_cast<kit::ImageView>(shown.front().second->child("image"))->source();
    }
    // Saves the choice through CreationHistory and then empties the copy in memory, so a later
    // request can only succeed by reading the store. The queue runs in between to let the save
    // finish before the copy goes.
    void storeModelChoice() {
        PickCategoryModel model;
        model.id = "f-street-1";
        model.prompt = "street";
        model.imagesPerPrompt = 4;
        CreationHistory::shared().selectDefaultModel(model);
        queue->runUntilIdle();
        CreationHistory::shared().defaultSelectedModel.clear(); // read back from the store by the screen
        auto& checker = PhotoChecker::shared();
        checker.packSelectedModelId = "m1";
        checker.packSelectedGender = GenderTypes::female;
    }
};

} // namespace

// Follows one pack from the request to the last card: what is asked for, what is dealt, what is
// logged, and when the next screen takes over.
TEST_F(ResultScreens, ThePacksPhotosAreDealtAsCardsAndTheCheckedScreenFollowsTheLast) {
    auto cards = openCards(results(threePhotos));
    ASSERT_EQ(cloud->callsNamed("getResult").size(), 1u);
    // The comparison is made on the dumped text, so key order and spacing count too: the keys
    // stand in alphabetical order without blanks.
    EXPECT_EQ(cloud::json::dump(cloud->callsNamed("getResult")[0].data),
              R"({"modelId":"m1","packId":"p1","userId":"u1"})");
    EXPECT_TRUE(log.contains(R"(body{"modelId":"m1","packId":"p1","userId":"u1"})"));
    EXPECT_FALSE(cards->progressOverlay()->isShowing());
    ASSERT_NE(cards->imageCards, nullptr);
    EXPECT_EQ(cards->containerView()->child("imageCards"), cards->imageCards);
    EXPECT_EQ(cards->countLabel()->text(), "3");
    EXPECT_EQ(cardAddress(*cards), threePhotos[0]);
    auto top = cards->imageCards->visibleCards().front().second;
    EXPECT_EQ(top->cornerRadius(), 16);
    EXPECT_TRUE(top->clipsToBounds());
    EXPECT_FALSE(std::dynamic_pointer_cast<kit::ImageView>(top->child("image"))->placeholder().empty());
    // Dealing the pack also stores its first address. The checked screen later shows its picture
    // from this key.
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey(DefaultsKeys::firstDownloadPhoto), threePhotos[0]);

    // A left swipe and the delete button do the same thing. One of each takes the count from 3 to
    // 1 and leaves the third photo, index 2, on top.
    cards->imageCards->swipe(kit::SwipeDirection::left);
    EXPECT_EQ(cards->countLabel()->text(), "2");
    cards->deleteButton()->tap();
    EXPECT_EQ(cards->countLabel()->text(), "1");
    EXPECT_EQ(cardAddress(*cards), threePhotos[2]);
    cards->deleteButton()->tap();
    EXPECT_EQ(cards->countLabel()->text(), "0");
    cards->deleteButton()->tap(); // nothing left to swipe
    // Three cards give three events, one from the swipe and two from the button. The tap on the
    // empty deck adds none.
    EXPECT_THAT(eventNames(), ::testing::ElementsAre("image_delete", "image_delete", "image_delete"));

    // The wait runs from the moment the deck is empty. A tenth of a second before its end the
    // cards are still on top, so the last card does not switch screens at once.
    queue->advance(ResultCardsViewController::checkedDelay - 0.1);
    EXPECT_EQ(stackTop(), cards);
    queue->advance(0.1);
    settle();
    EXPECT_NE(std::dynamic_pointer_cast<CheckedViewController>(stackTop()), nullptr);
    // Home, cards and checked screen: the new screen is pushed over the cards and does not replace
    // them.
    EXPECT_EQ(stackSize(), 3u);
}

// A reply that succeeds as a call but does not carry a list of texts under body and results is
// handled like a failed call: no deck, no overlay, and an alert with two choices.
TEST_F(ResultScreens, AFailedOrMisshapenReplyOffersTryAgainWithoutTheOverlay) {
    struct Case {
        const char* name;
        cloud::Result<cloud::Value> reply;
    };
    // After the plain error, the replies break the expected shape at different depths: no body, no
    // map at all, no results, results that are no list, and a list whose entry is a number. An
    // empty list is left out because it is a valid answer.
    const Case cases[] = {
        {"an error", cloud::Error::internal("queue down")},
        {"no data", cloud::Value(cloud::Value::Map{})},
        {"a list", cloud::Value(cloud::Value::List{"https://cdn.example/a.jpg"})},
        {"an empty body", cloud::Value(cloud::Value::Map{{"body", cloud::Value::Map{}}})},
        {"results that are no list",
         cloud::Value(cloud::Value::Map{{"body", cloud::Value::Map{{"results", "x"}}}})},
        {"results that are not texts",
         cloud::Value(cloud::Value::Map{{"body", cloud::Value::Map{{"results", cloud::Value::List{1}}}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.reset();
        auto cards = openCards(c.reply);
        EXPECT_FALSE(cards->progressOverlay()->isShowing());
        EXPECT_EQ(cards->imageCards, nullptr);
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->alertTitle(), "Something went wrong");
        ASSERT_EQ(alert()->actions().size(), 2u);
        EXPECT_EQ(alert()->actions()[0].title, "TryAgain");

        // The good reply must be waiting before TryAgain is tapped, as the tap sends the request
        // again.
        cloud->queueReply("getResult", results(threePhotos));
        // Calls from earlier cases stay on record, so the check is for one more than before and
        // not for a fixed number.
        const auto calls = cloud->callsNamed("getResult").size();
        EXPECT_TRUE(tapAlert("TryAgain"));
        queue->runUntilIdle();
        EXPECT_EQ(cloud->callsNamed("getResult").size(), calls + 1);
        EXPECT_EQ(cards->countLabel()->text(), "3");
    }
    // One look after the loop is enough, because this log keeps the lines of all the cases; the
    // text belongs to the first of them.
    EXPECT_TRUE(log.contains("Error when starting get result queue: internal: queue down"));

    // Cancel leads to the pack's progress screen, which says the photos are ready and opens
    // the cards again: over the home (opened at launch) it takes the cards' place.
    home.reset();
    auto cards = openCards(cloud::Error::unavailable("offline"));
    EXPECT_TRUE(tapAlert("Cancel"));
    settle();
    auto progress = std::dynamic_pointer_cast<CreatingViewController>(stackTop());
    ASSERT_NE(progress, nullptr);
    // Home and progress only. Had the progress screen been pushed on top of the cards, the size
    // would be 3.
    EXPECT_EQ(stackSize(), 2u);
    EXPECT_TRUE(progress->showsReady());
    EXPECT_EQ(progress->notifyButton()->title(), "Take a Look");
    // The screen already says that the photos are ready, so the sheet with the same message must
    // not open over it.
    EXPECT_EQ(progress->presentedViewController(), nullptr);
    cloud->queueReply("getResult", results(threePhotos));
    progress->notifyButton()->tap();
    settle();
    queue->runUntilIdle();
    auto again = std::dynamic_pointer_cast<ResultCardsViewController>(stackTop());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->packId, "p1");
    EXPECT_EQ(again->countLabel()->text(), "3");

    // Over the progress screen, Cancel goes back to it.
    stack()->popViewController(true);
    settle();
    // The second opening has to fail as well, or there would be no alert with a Cancel to tap.
    cloud->queueReply("getResult", cloud::Error::unavailable("offline"));
    progress->notifyButton()->tap();
    settle();
    queue->runUntilIdle();
    ASSERT_NE(std::dynamic_pointer_cast<ResultCardsViewController>(stackTop()), nullptr);
    EXPECT_TRUE(tapAlert("Cancel"));
    settle();
    // Comparing the pointers shows that Cancel returned to the same progress screen and did not
    // build another one.
    EXPECT_EQ(stackTop(), progress);
}

// An empty list is a proper answer and not a failure. There is no deck and no first photo to
// store, and the checked screen follows after the same delay as it does after a last card.
TEST_F(ResultScreens, AnEmptyPackGoesStraightToTheCheckedScreen) {
    auto cards = openCards(results({}));
    EXPECT_EQ(cards->imageCards, nullptr);
    EXPECT_EQ(cards->countLabel()->text(), "0");
    EXPECT_FALSE(kit::UserDefaults::standard().stringForKey(DefaultsKeys::firstDownloadPhoto));
    queue->advance(ResultCardsViewController::checkedDelay);
    settle();
    EXPECT_NE(std::dynamic_pointer_cast<CheckedViewController>(stackTop()), nullptr);
}

// The card leaves the deck in each case, whatever becomes of the photo. The download event, the
// review request and the rating flag wait until the library has taken the picture.
TEST_F(ResultScreens, ARightSwipeKeepsThePhotoOnlyWhenTheLibraryHasIt) {
    // downloads and libraryAccepts steer the two steps a save goes through, and saved is the
    // expected outcome. For the text that is no address, downloads has no effect unless a request
    // is made.
    struct Case {
        const char* name;
        std::string address;
        bool downloads;
        bool libraryAccepts;
        bool saved;
    };
    const Case cases[] = {
        {"saved", "https://cdn.example/a.jpg", true, true, true},
        {"download fails", "https://cdn.example/a.jpg", false, true, false},
        {"library refuses", "https://cdn.example/a.jpg", true, false, false},
        {"not an address", "no address", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.reset();
        // The first case saves a photo and so sets this flag. It is cleared along with the
        // counters so that each case is judged from the same start.
        kit::UserDefaults::standard().setBool(false, DefaultsKeys::isRateBefore);
        fakes->review->requests = 0;
        photos->savedImages.clear();
        photos->saveSucceeds = c.libraryAccepts;
        // Events from earlier cases stay in the list. Only names from this position on belong to
        // the present case.
        const auto eventsBefore = cloud->events().size();
        auto cards = openCards(results({c.address, "https://cdn.example/b.jpg"}));
        cards->saveButton()->tap();
        queue->runUntilIdle();
        // An unusable address may never reach the loader, so an answer is given only when a
        // download is waiting for one.
        if (images->pendingCount() > 0) {
            EXPECT_EQ(images->requestedUrls().back(), c.address);
            if (c.downloads)
                images->succeed(kit::FakeImageLoader::sampleBitmap());
            else
                images->fail("HTTP 404");
            queue->runUntilIdle();
        }
        // Two photos were dealt and one was swiped, so 1 is left even where the save fails: the
        // card does not come back.
        EXPECT_EQ(cards->countLabel()->text(), "1");
        std::vector<std::string> names;
        for (std::size_t i = eventsBefore; i < cloud->events().size(); ++i)
            names.push_back(cloud->events()[i].name);
        if (c.saved) {
            EXPECT_EQ(photos->savedImages.size(), 1u);
            EXPECT_THAT(names, ::testing::ElementsAre("image_download"));
            EXPECT_EQ(fakes->review->requests, 1);
            EXPECT_TRUE(kit::UserDefaults::standard().boolForKey(DefaultsKeys::isRateBefore));
            EXPECT_EQ(alert(), nullptr);
        } else {
            EXPECT_THAT(names, ::testing::IsEmpty());
            EXPECT_EQ(fakes->review->requests, 0);
            EXPECT_FALSE(kit::UserDefaults::standard().boolForKey(DefaultsKeys::isRateBefore));
            ASSERT_NE(alert(), nullptr);
            EXPECT_EQ(alert()->alertTitle(), "Photo not saved");
            // The card is gone: a failure that may pass offers the save again, not "try again".
            EXPECT_TRUE(tapAlert(c.address == "no address" ? "OK" : "Cancel"));
        }
    }
}

// The swiped card is gone when its download fails, so the retry has to remember which photo it was
// for. It must not take the card now on top.
TEST_F(ResultScreens, AFailedSaveOfASwipedCardCanBeRetriedFromItsAlert) {
    auto cards = openCards(results({"https://cdn.example/a.jpg", "https://cdn.example/b.jpg"}));
    cards->saveButton()->tap();
    queue->runUntilIdle();
    images->fail("HTTP 503");
    queue->runUntilIdle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "The photo could not be saved to your photo library.");
    ASSERT_EQ(alert()->actions().size(), 2u);
    EXPECT_EQ(alert()->actions()[0].title, "TryAgain");
    EXPECT_EQ(cards->countLabel()->text(), "1") << "the card stays swiped";

    EXPECT_TRUE(tapAlert("TryAgain"));
    queue->runUntilIdle();
    // The second request is for a.jpg again, although b.jpg is the card on show by then.
    EXPECT_EQ(images->requestedUrls().back(), "https://cdn.example/a.jpg");
    images->succeed(kit::FakeImageLoader::sampleBitmap());
    queue->runUntilIdle();
    EXPECT_EQ(photos->savedImages.size(), 1u);
    EXPECT_EQ(alert(), nullptr);
}

// Two photos are saved but only one request is made: the first save sets isRateBefore, and that
// flag holds back the request after the second.
TEST_F(ResultScreens, OnlyTheFirstSavedPhotoEverAsksForAReview) {
    photos->saveSucceeds = true;
    auto cards = openCards(results(threePhotos));
    // The queue runs on both sides of succeed: first so that the swipe's download is asked for,
    // then so that the loaded picture gets as far as the library.
    for (int i = 0; i < 2; ++i) {
        cards->imageCards->swipe(kit::SwipeDirection::right);
        queue->runUntilIdle();
        images->succeed(kit::FakeImageLoader::sampleBitmap());
        queue->runUntilIdle();
    }
    EXPECT_EQ(photos->savedImages.size(), 2u);
    EXPECT_EQ(fakes->review->requests, 1);
}

// The key is written only while it is empty. An address already there must survive the dealing of
// a new pack, whose own first photo would otherwise take its place.
TEST_F(ResultScreens, TheFirstPhotoOfTheFirstPackIsRememberedForGood) {
    kit::UserDefaults::standard().setObject(std::string("https://cdn.example/first.jpg"),
                                            DefaultsKeys::firstDownloadPhoto);
    openCards(results(threePhotos));
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey(DefaultsKeys::firstDownloadPhoto),
              "https://cdn.example/first.jpg");
    // Reads the same key from the other end: the checked screen shows the remembered photo and not
    // one from the pack just opened.
    auto checked = open<CheckedViewController>(Screens::checked);
    EXPECT_EQ(checked->topImage()->source(), "https://cdn.example/first.jpg");
}

// Goes through an empty report, a real one and a double tap on submit. Exactly one text may reach
// the mail, and only after the form has closed.
TEST_F(ResultScreens, TheReportFormHandsTheTextAsTypedToTheFeedbackMail) {
    std::vector<std::string> mailed;
    // The replacement records the text instead of composing a mail. It writes to a local vector by
    // reference, so it must not be called after this test has ended.
    FeedbackMailSender::setSend(
        [&mailed](kit::ViewController&, const std::string& text) { mailed.push_back(text); });
    auto cards = openCards(results(threePhotos));
    cards->reportButton()->tap();
    auto form = std::dynamic_pointer_cast<FeedbackViewController>(cards->presentedViewController());
    ASSERT_NE(form, nullptr);
    queue->runUntilIdle();
    EXPECT_EQ(form->titleLabel()->text(), "What’s wrong with\nthat photo?");
    EXPECT_EQ(form->placeHolder()->text(), "Write your feedback here...");

    auto field = form->feedBackTextView();
    field->beginEditing();
    EXPECT_EQ(form->placeHolder()->alpha(), 0);
    // Blanks and a line break count as nothing typed: the placeholder comes back and submitting is
    // refused, with the form left open for another try.
    field->userChangedText("  \n ");
    EXPECT_EQ(form->placeHolder()->alpha(), 1);
    form->submitTapped();
    queue->runUntilIdle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Please add something");
    EXPECT_EQ(alert()->message(), "");
    EXPECT_TRUE(tapAlert("OK"));
    EXPECT_EQ(cards->presentedViewController(), form);

    // The two leading blanks are there on purpose. Blanks are ignored only when deciding whether
    // the report is empty; the text itself goes out untrimmed.
    field->userChangedText("  The hands look wrong");
    EXPECT_EQ(form->placeHolder()->alpha(), 0);
    // The second tap comes while the form is still closing and must not lead to a second mail.
    form->submitButton()->tap();
    form->submitButton()->tap();
    EXPECT_TRUE(mailed.empty()) << "the mail opens once the form has gone";
    queue->runUntilIdle();
    EXPECT_EQ(cards->presentedViewController(), nullptr);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_THAT(mailed, ::testing::ElementsAre("  The hands look wrong"));
}

TEST_F(ResultScreens, TheFormMovesAboveTheKeyboardAndStopsListeningWhenItGoes) {
    auto cards = openCards(results(threePhotos));
    // Counted with the cards already open, so the comparison at the end measures only what the
    // form itself adds.
    const auto before = lifetimeCounts();
    cards->reportButton()->tap();
    auto form = std::dynamic_pointer_cast<FeedbackViewController>(cards->presentedViewController());
    queue->runUntilIdle();
    EXPECT_EQ(form->feedBackTextView()->isFirstResponder(), false);
    auto& center = kit::NotificationCenter::defaultCenter();
    // The height travels in the notification's values as a double. The constant becomes its
    // negative, 300 to -300, which lifts the form, and hiding the keyboard sets it back to 0.
    center.post(kit::Notification{kit::keyboardWillShowNotification, {}, {{"height", std::any(300.0)}}});
    EXPECT_EQ(form->containerViewConstant()->constant(), -300);
    // The fallback of 0.0 makes the check fail when no duration was set, since only an animated
    // change gives 0.15.
    EXPECT_EQ(form->containerViewConstant()->properties().value("animationDuration", 0.0), 0.15);
    center.post(kit::keyboardWillHideNotification);
    EXPECT_EQ(form->containerViewConstant()->constant(), 0);

    // A tap on the form ends editing.
    form->feedBackTextView()->beginEditing();
    form->view().tap();
    EXPECT_FALSE(form->feedBackTextView()->isFirstResponder());

    form->closeButton()->tap();
    queue->runUntilIdle();
    EXPECT_EQ(cards->presentedViewController(), nullptr);
    // The test's own pointer has to be dropped first. While it keeps the form alive, the observers
    // the form holds could still be counted.
    form.reset();
    EXPECT_EQ(lifetimeCounts(), before);
}

// Calls the cards screen directly with a finished text, leaving out the form, to check the draft
// that is made from it.
TEST_F(ResultScreens, AReportGoesOutAsTheAppsFeedbackMail) {
    auto cards = openCards(results(threePhotos));
    cards->feedbackSubmitted("blurry eyes");
    ASSERT_EQ(fakes->mail->drafts.size(), 1u);
    EXPECT_EQ(fakes->mail->drafts[0].subject, "Lumo Feedback");
    // rfind with position 0 can only match at the very beginning, so this is a "starts with" test.
    // What comes after the app's name is left open.
    EXPECT_EQ(fakes->mail->drafts[0].body.rfind("Feedback:\nblurry eyes\n\n\n\n\nAppName: Lumo ", 0), 0u);
    EXPECT_THAT(fakes->mail->drafts[0].recipients,
                ::testing::ElementsAre(AppConfiguration::current().supportMail));
}

// With no first photo stored, the picture falls back to the built-in discover_image_1.
TEST_F(ResultScreens, TheCheckedScreenShowsTheFirstPhotoOrTheBuiltInPicture) {
    auto checked = open<CheckedViewController>(Screens::checked);
    EXPECT_EQ(checked->titleLabel()->text(), "You checked\nall the images!");
    EXPECT_EQ(checked->descLabel()->text(), "Tap below to generate more with\nsame model image");
    EXPECT_EQ(checked->topImage()->source(), "discover_image_1");
    EXPECT_EQ(checked->tryView()->borderWidth(), 1);
    EXPECT_EQ(checked->tryView()->borderColor()->hex(), kit::Color::gray(0.96, 0.5).hex());
    // The size is set by hand and viewWillAppear is called again, because the corner radius is
    // worked out there from the size: 120 / 2 = 60, which makes the picture round.
    checked->topImage()->setSize({120, 120});
    checked->viewWillAppear(false);
    EXPECT_EQ(checked->topImage()->cornerRadius(), 60);
}

// No reply is queued this time, so the request stays open and the state in between can be checked:
// the overlay is up, one call is pending and no new screen has opened.
TEST_F(ResultScreens, GenerateAsksOnceForANewPackWithTheStoredModelImageAndOpensItsProgress) {
    storeModelChoice();
    auto checked = open<CheckedViewController>(Screens::checked);
    // The second tap comes while the first request is still unanswered and must not send another.
    checked->generateButton()->tap();
    checked->generateButton()->tap();
    EXPECT_TRUE(checked->progressOverlay()->isShowing());
    ASSERT_EQ(cloud->pendingCallCount("sendTrainPack"), 1u);
    const auto data = cloud->callsNamed("sendTrainPack")[0].data;
    EXPECT_EQ(data["modelId"].asString(), "m1");
    // This id was cleared from memory by storeModelChoice, so finding it in the request shows that
    // it was read back from the store.
    EXPECT_EQ(data["prompts"].asList().at(0)["id"].asString(), "f-street-1");
    EXPECT_EQ(stackTop(), checked) << "nothing opens before the request is accepted";

    ASSERT_TRUE(cloud->replyPending(
        "sendTrainPack",
        cloud::Value(cloud::Value::Map{
            {"body", cloud::Value::Map{{"userId", uid}, {"modelId", "m1"}, {"packId", "x"}}}})));
    queue->runUntilIdle();
    settle();
    auto progress = std::dynamic_pointer_cast<CreatingViewController>(stackTop());
    ASSERT_NE(progress, nullptr);
    // A further pack starts at five minutes, not at the 45 that follow a first training request.
    EXPECT_EQ(progress->counter, 5);
    EXPECT_FALSE(checked->progressOverlay()->isShowing());
}

// The failure is set up before the tap. When it arrives, the overlay has to come down and the
// screen has to stay, so that the user can tap again.
TEST_F(ResultScreens, AFailedNewPackSaysSoAndStaysOnTheCheckedScreen) {
    storeModelChoice();
    cloud->fail("call", cloud::Error::internal("queue down"));
    auto checked = open<CheckedViewController>(Screens::checked);
    checked->generateButton()->tap();
    queue->runUntilIdle();
    settle();
    EXPECT_EQ(stackTop(), checked);
    EXPECT_FALSE(checked->progressOverlay()->isShowing());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Something went wrong");
}

// The model id is known but no model image is stored, so there is nothing to build a request from.
// The tap must send no call and has to open the catalogue to let the user choose one.
TEST_F(ResultScreens, WithoutAStoredModelImageGenerateOpensTheCatalogueInstead) {
    PhotoChecker::shared().packSelectedModelId = "m1";
    auto checked = open<CheckedViewController>(Screens::checked);
    checked->generateButton()->tap();
    queue->runUntilIdle();
    settle();
    EXPECT_TRUE(cloud->calls().empty());
    auto catalogue = std::dynamic_pointer_cast<PickCategoryViewController>(stackTop());
    ASSERT_NE(catalogue, nullptr);
    // This flag tells the catalogue that it was opened from the checked screen.
    EXPECT_TRUE(catalogue->cameFromCheckPage);
}

// The label and the view around the choice both react to a tap, so each is tried on a freshly
// opened screen.
TEST_F(ResultScreens, ADifferentStyleOpensTheCatalogueForANewPack) {
    for (bool onLabel : {false, true}) {
        SCOPED_TRACE(onLabel ? "style label" : "try view");
        home.reset();
        auto checked = open<CheckedViewController>(Screens::checked);
        (onLabel ? checked->styleLabel() : checked->tryView())->tap();
        settle();
        auto catalogue = std::dynamic_pointer_cast<PickCategoryViewController>(stackTop());
        ASSERT_NE(catalogue, nullptr);
        EXPECT_TRUE(catalogue->cameFromCheckPage);
    }
    // Checked after the loop: one event for each of the two taps, under the same name whichever
    // view was hit.
    EXPECT_THAT(eventNames(),
                ::testing::ElementsAre("try_different_style_tapped", "try_different_style_tapped"));
}
