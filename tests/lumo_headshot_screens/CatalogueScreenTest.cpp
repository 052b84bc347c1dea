// The model-image catalogue, its confirmation sheet and the requests they send.
#include "HeadshotScreenTest.h"

#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/headshot/CreatingViewController.h"
#include "Lumo/headshot/FirstLetterUppercased.h"
#include "Lumo/headshot/PickCategoryCollectionViewCell.h"
#include "Lumo/headshot/PickCategoryTableViewCell.h"
#include "Lumo/headshot/PickCategoryViewController.h"
#include "Lumo/headshot/RemotePicture.h"
#include "Lumo/headshot/UseThisModelViewController.h"

#include <gmock/gmock.h>

using namespace lumo;
using lumo::testing::HeadshotScreenTest;

namespace {

// Function replies carry their data under "body", so each test gives only the inner map.
cloud::Value reply(cloud::Value::Map body) {
    return cloud::Value::Map{{"body", cloud::Value(std::move(body))}};
}

class CatalogueScreen : public HeadshotScreenTest {
  protected:
    // Three female templates in two categories and one male template: a catalogue that ignores the
    // gender shows too much, and one that does not group by category shows three rows instead of
    // two.
    CatalogueScreen() {
        putTemplate("f-street-1", "female", "street style", 4);
        putTemplate("f-studio-1", "female", "Studio", 2);
        putTemplate("f-street-2", "female", "street style", 3);
        putTemplate("m-street-1", "male", "street style", 4);
        // The gender and upload addresses are set directly, so a test can begin at the catalogue
        // without running a photo check. They live on the shared checker, where tests below change
        // its state for their own case.
        auto& checker = PhotoChecker::shared();
        checker.selectedGender = GenderTypes::female;
        checker.imageUrls =
            std::vector<std::string>{"memory://storage/u1/a.jpg", "memory://storage/u1/b.jpg"};
    }
    void putTemplate(const std::string& id, const std::string& gender, const std::string& category,
                     std::int64_t imagesPerPrompt) {
        // The document id comes back as the id of the picked model, and it is part of the picture
        // address, so either one tells a test which template is on show.
        cloud->putDocument("realisticAiCategories/" + id,
                           {{"gender", gender},
                            {"imageUrl", "https://pictures.example/" + id + ".jpg"},
                            {"category", category},
                            {"prompt", "prompt " + id},
                            {"negativePrompt", "blurry"},
                            {"imagesPerPrompt", static_cast<long long>(imagesPerPrompt)},
                            {"seed", 7}});
    }
    std::shared_ptr<PickCategoryViewController> openCatalogue(bool cameFromCheckPage = false) {
        auto screen = open<PickCategoryViewController>(
            Screens::pickCategory,
            [cameFromCheckPage](PickCategoryViewController& s) { s.cameFromCheckPage = cameFromCheckPage; });
        // The catalogue query is answered on the queue, so without draining it the table would
        // still have no rows.
        queue->runUntilIdle();
        return screen;
    }
    std::shared_ptr<PickCategoryTableViewCell> row(PickCategoryViewController& screen, int index) {
        return std::dynamic_pointer_cast<PickCategoryTableViewCell>(
            screen.categoryTableView()->cellForItem({0, index}));
    }
    std::shared_ptr<PickCategoryCollectionViewCell> tile(PickCategoryViewController& screen, int rowIndex,
                                                         int item) {
        // The row must exist, since the result of row() is used without a check; a null tile means
        // there is no cell of that type at `item`.
        return std::dynamic_pointer_cast<PickCategoryCollectionViewCell>(
            row(screen, rowIndex)->categoryCollectionView->cellForItem({0, item}));
    }
    // Taps a model image and answers the sheet.
    std::shared_ptr<UseThisModelViewController> pick(PickCategoryViewController& screen, int rowIndex,
                                                     int item) {
        // Tapping goes through the collection view inside the row, and the sheet is presented once
        // the queue has run. The result is null when something else, or nothing, is presented.
        row(screen, rowIndex)->categoryCollectionView->selectItem({0, item});
        queue->runUntilIdle();
        return std::dynamic_pointer_cast<UseThisModelViewController>(screen.presentedViewController());
    }
};

} // namespace

TEST(FirstLetterUppercased, UpperCasesOnlyTheFirstLetterOfAnyText) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Text outside ASCII is written as UTF-8 bytes. A hex escape takes every hex digit that
    // follows, so "\xB3d" would be read as one escape; this is why some literals are split before
    // "d" and "abc". A first character that is a digit, an emoji or a broken byte is returned as
    // it is, and the search does not go on to a later letter: "1990s" stays "1990s".
    const Case cases[] = {
        {"", ""},
        {"street style", "Street style"},
        {"Studio", "Studio"},
        {"1990s", "1990s"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"}, // été → Été
        {"\xD0\xB6\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C", "\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C"}, // жизнь
        {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\xB2"}, // αβ → Αβ
        {"\xC5\x82\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA"},                                            // łódź → Łódź
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"}, // 日本 stays
        {"\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x80 smile"},     // an emoji stays
        {"\xC3", "\xC3"},                                         // a cut-off letter stays as it was
        {"\xFF"
         "abc",
         "\xFF"
         "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(firstLetterUppercased(c.text), c.expected);
    }
}

TEST(RemotePicture, OnlyAddressesALoaderCanAskForAreLoaded) {
    struct Case {
        const char* address;
        bool loadable;
    };
    // A loadable address needs a scheme that does not begin with a digit, something after "://"
    // and no spaces. The scheme is not limited to http, as the memory address of the in-memory
    // cloud shows.
    const Case cases[] = {
        {"https://pictures.example/a.jpg", true},
        {"http://127.0.0.1:8080/v1/o?token=x", true},
        {"memory://storage/u1/a.jpg", true},
        {"", false},
        {"not an address", false},
        {"https://", false},
        {"://missing-scheme", false},
        {"https://with space/a.jpg", false},
        {"1http://digit-first", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(RemotePicture::isLoadableAddress(c.address), c.loadable);
        kit::ImageView view;
        RemotePicture::show(view, c.address);
        EXPECT_EQ(view.sourceKind(), c.loadable ? "url" : "asset");
        if (!c.loadable) {
            EXPECT_EQ(view.source(), "placeholder");
        }
    }
}

TEST_F(CatalogueScreen, TheCatalogueOfTheChosenGenderShowsOneRowPerCategory) {
    showHome();
    // Pushed by hand because openCatalogue drains the queue, and the overlay can be seen only
    // while the query is unanswered.
    auto screen = home->push<PickCategoryViewController>(Screens::pickCategory, {});
    EXPECT_TRUE(screen->progressOverlay()->isShowing());
    settle();
    EXPECT_FALSE(screen->progressOverlay()->isShowing());
    EXPECT_EQ(screen->titleLabel()->text(), "Pick model image");
    EXPECT_EQ(
        screen->descLabel()->text(),
        "Our AI will generate images of yourself with the overall\nStyle and composition of the model image "
        "you pick");
    EXPECT_EQ(screen->generateButton()->title(), "Generate");
    EXPECT_EQ(screen->categoryTableView()->layout().contentInsetBottom, 20);

    // Four templates are stored, but the male one is left out and the two street ones share a row.
    ASSERT_EQ(screen->categoryTableView()->numberOfItems(0), 2);
    EXPECT_EQ(screen->categoryTableView()->sizeForItem({0, 0})->height, 202);
    auto street = row(*screen, 0);
    auto studio = row(*screen, 1);
    EXPECT_EQ(street->categoryLabel->text(), "Street style");
    EXPECT_EQ(studio->categoryLabel->text(), "Studio");
    EXPECT_EQ(street->categoryCollectionView->numberOfItems(0), 2);
    EXPECT_EQ(street->categoryCollectionView->layout().scrollDirection, kit::ScrollDirection::horizontal);
    street->categoryCollectionView->setSize({380, 180});
    EXPECT_EQ(street->categoryCollectionView->sizeForItem({0, 0}), (kit::Size{120, 180}));
    auto first = tile(*screen, 0, 0);
    EXPECT_EQ(first->modelImage->source(), "https://pictures.example/f-street-1.jpg");
    EXPECT_EQ(first->cornerRadius(), 10);
    EXPECT_FALSE(first->showsSelection());

    // Nothing picked yet: Generate is dimmed and ignores touches.
    auto generate = screen->generateButton();
    EXPECT_FALSE(generate->isEnabled());
    EXPECT_EQ(generate->backgroundImageName(), "");
    EXPECT_EQ(generate->titleColor()->hex(), kit::Color::gray(0.96, 0.5).hex());
    // The tap on the disabled button is made on purpose: no function call may reach the cloud.
    generate->tap();
    EXPECT_TRUE(cloud->calls().empty());
}

TEST_F(CatalogueScreen, ACatalogueErrorIsLoggedAndLeavesNoRowsAndNoOverlay) {
    cloud->fail("getQuery", cloud::Error::unavailable("offline"));
    auto screen = openCatalogue();
    EXPECT_TRUE(log.contains("Error when fetching avatars: unavailable: offline"));
    EXPECT_FALSE(screen->progressOverlay()->isShowing());
    EXPECT_EQ(screen->categoryTableView()->numberOfItems(0), 0);
}

TEST_F(CatalogueScreen, AGenderWithoutTemplatesShowsNoRowsAndNoWayOn) {
    // Without a chosen gender the three female templates still in the store are not shown, so no
    // gender does not mean all of them.
    PhotoChecker::shared().selectedGender.reset();
    cloud->removeDocument("realisticAiCategories/m-street-1");
    auto screen = openCatalogue();
    EXPECT_EQ(screen->genderRaw, std::nullopt);
    EXPECT_EQ(screen->categoryTableView()->numberOfItems(0), 0);
    EXPECT_FALSE(screen->generateButton()->isEnabled());
}

TEST_F(CatalogueScreen, PickingATemplateMarksItStoresItAndOffersIt) {
    auto screen = openCatalogue();
    auto sheet = pick(*screen, 0, 1);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->selectedModel);
    EXPECT_EQ(sheet->selectedModel->id, "f-street-2");
    EXPECT_EQ(sheet->selectedModelImage()->source(), "https://pictures.example/f-street-2.jpg");
    EXPECT_EQ(sheet->titleLabel()->text(),
              "We’ll use the style and composition of this\nphoto to create images of yourself");
    EXPECT_EQ(sheet->useModelButton()->title(), "Use this Model Image");
    EXPECT_EQ(sheet->selectedModelImage()->cornerMask()->corners, unsigned(kit::TopLeft | kit::TopRight));
    EXPECT_EQ(sheet->selectedModelImage()->cornerMask()->radius, 24);

    ASSERT_EQ(cloud->events().size(), 1u);
    EXPECT_EQ(cloud->events()[0].name, "model_selected");
    // The event names the category as displayed, with its first letter raised, and not the
    // template id.
    EXPECT_EQ(cloud->events()[0].parameters.at("model").asString(), "Street style");
    // One pick is kept in three places that have to agree: the checker, the creation history and
    // the user defaults.
    ASSERT_EQ(PhotoChecker::shared().selectedModels->size(), 1u);
    EXPECT_EQ(PhotoChecker::shared().selectedModels->front().id, "f-street-2");
    ASSERT_EQ(CreationHistory::shared().defaultSelectedModel.size(), 1u);
    EXPECT_EQ(CreationHistory::shared().defaultSelectedModel.front().id, "f-street-2");
    EXPECT_TRUE(kit::UserDefaults::standard().dataForKey(DefaultsKeys::defaultSelectedModel));
    auto generate = screen->generateButton();
    EXPECT_TRUE(generate->isEnabled());
    EXPECT_EQ(generate->backgroundImageName(), "photo_generate_image");
    EXPECT_EQ(generate->titleColor(), kit::Color::white());

    // Close, then a second pick: it replaces the first everywhere.
    sheet->closeButton()->tap();
    queue->runUntilIdle();
    // Closing the sheet keeps the pick but sends nothing.
    EXPECT_TRUE(cloud->calls().empty());
    pick(*screen, 1, 0)->closeButton()->tap();
    queue->runUntilIdle();
    // The mark has to leave the tile in the other row, so the selection belongs to the whole
    // screen and not to one row's collection view.
    EXPECT_FALSE(tile(*screen, 0, 1)->showsSelection());
    auto studio = tile(*screen, 1, 0);
    EXPECT_TRUE(studio->showsSelection());
    EXPECT_EQ(studio->borderColor(), kit::Color::white());
    EXPECT_EQ(PhotoChecker::shared().selectedModels->front().id, "f-studio-1");
    EXPECT_EQ(CreationHistory::shared().defaultSelectedModel.size(), 1u);
}

TEST_F(CatalogueScreen, UsingTheModelSendsOneTrainingAndOpensTheProgressAt45Minutes) {
    auto screen = openCatalogue();
    auto sheet = pick(*screen, 0, 0);
    sheet->useModelButton()->tap();
    // The second tap comes before the queue runs and must not start a second request.
    sheet->useModelButton()->tap();
    EXPECT_TRUE(cloud->calls().empty()) << "the request goes once the sheet has gone";
    queue->runUntilIdle();
    EXPECT_TRUE(screen->progressOverlay()->isShowing());
    screen->generateButton()->tap(); // while the request is on its way
    // The call is held open until this point, which gives time to check the overlay and to tap
    // again; the assertion fails if no request is waiting.
    ASSERT_TRUE(cloud->replyPending("sendTrain", reply({{"userId", uid}, {"modelId", "model-1"}})));
    queue->runUntilIdle();
    screen->generateButton()->tap(); // while the progress screen comes in
    queue->runUntilIdle();
    settle();

    // Four taps, two on the sheet and two on Generate, end in one call.
    ASSERT_EQ(cloud->callsNamed("sendTrain").size(), 1u);
    const auto data = cloud->callsNamed("sendTrain")[0].data;
    EXPECT_EQ(data["userType"].asString(), "woman");
    EXPECT_EQ(data["prompts"].asList().size(), 1u);
    EXPECT_TRUE(log.contains("Tarain Started"));
    EXPECT_FALSE(screen->progressOverlay()->isShowing());
    auto progress = std::dynamic_pointer_cast<CreatingViewController>(stackTop());
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->counter, 45);
    // The new model is the one the next pack will use.
    auto& checker = PhotoChecker::shared();
    // The id from the reply is stored both as the result and as the model for packs, and the
    // gender chosen for the training goes with it.
    EXPECT_EQ(checker.resultedModelId, "model-1");
    EXPECT_EQ(checker.packSelectedModelId, "model-1");
    EXPECT_EQ(checker.packSelectedGender, GenderTypes::female);
}

TEST_F(CatalogueScreen, AFailedTrainingSaysSoHidesTheOverlayAndCanBeTriedAgain) {
    // The failure is used up by the first call, so the second attempt below gets through.
    cloud->fail("call", cloud::Error::internal("queue down"));
    auto screen = openCatalogue();
    // Closing the sheet leaves the template picked, so Generate can send it without the sheet.
    pick(*screen, 0, 0)->closeButton()->tap();
    queue->runUntilIdle();
    screen->generateButton()->tap();
    queue->runUntilIdle();
    EXPECT_TRUE(log.contains("Generate Tapped"));
    EXPECT_FALSE(screen->progressOverlay()->isShowing());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Something went wrong");
    EXPECT_EQ(alert()->message(), "Please try again");
    EXPECT_TRUE(tapAlert("OK"));
    EXPECT_EQ(stackTop(), screen);

    // Queued before the tap, so the call finds its answer at once instead of waiting for
    // replyPending.
    cloud->queueReply("sendTrain", reply({{"userId", uid}, {"modelId", "model-1"}}));
    screen->generateButton()->tap();
    queue->runUntilIdle();
    settle();
    // The failed attempt is counted too.
    EXPECT_EQ(cloud->callsNamed("sendTrain").size(), 2u);
    EXPECT_NE(std::dynamic_pointer_cast<CreatingViewController>(stackTop()), nullptr);
}

TEST_F(CatalogueScreen, AUserWithAModelGetsItsGendersCatalogueAndANewPackAtFiveMinutes) {
    auto& checker = PhotoChecker::shared();
    // The fixture's `selectedGender` stays female, so the male catalogue below shows that the
    // pack's gender decides when the screen is opened from the check page.
    checker.packSelectedGender = GenderTypes::male;
    checker.packSelectedModelId = "model-0";
    cloud->queueReply("sendTrainPack", reply({{"userId", uid}, {"modelId", "model-0"}, {"packId", "x"}}));
    auto screen = openCatalogue(true);
    EXPECT_EQ(screen->genderRaw, "male");
    ASSERT_EQ(screen->categoryTableView()->numberOfItems(0), 1);
    auto sheet = pick(*screen, 0, 0);
    // On this path the pick goes into `packSelectedModel` and the training list stays empty, which
    // keeps the two kinds of request apart.
    EXPECT_EQ(checker.packSelectedModel->front().id, "m-street-1");
    EXPECT_TRUE(checker.selectedModels->empty());
    sheet->useModelButton()->tap();
    queue->runUntilIdle();
    settle();
    EXPECT_TRUE(log.contains("Pack Started"));
    ASSERT_EQ(cloud->callsNamed("sendTrainPack").size(), 1u);
    // The request names the model the user already has; a training gets its model id from the
    // reply instead.
    EXPECT_EQ(cloud->callsNamed("sendTrainPack")[0].data["modelId"].asString(), "model-0");
    auto progress = std::dynamic_pointer_cast<CreatingViewController>(stackTop());
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->counter, 5);
}
