/*
 * Drives the art tab as a person would, by typing, tapping and selecting, and compares three
 * things: what the cells show, what the shared PhotoGenerator and VideoGenerator hold, and which
 * calls reach the test's cloud. The generators are the state that the tab, the detail screen and
 * the requests have in common, and the fixture resets them around each test. Navigation and
 * requests are checked only after settle(), while changes inside the prompt card are checked right
 * after the action.
 */
#include "ArtScreenTest.h"

#include "Kit/Foundation/Localization.h"
#include "Lumo/art/ContentCatalogue.h"
#include "Lumo/art/DetailViewController.h"
#include "Lumo/art/DiffusionCollectionViewCell.h"
#include "Lumo/art/DiffusionTableViewCell.h"
#include "Lumo/art/DiscoverTableViewCell.h"
#include "Lumo/art/PhotoViewController.h"
#include "Lumo/art/PromptTableViewCell.h"
#include "Lumo/art/StyleCollectionViewCell.h"
#include "Lumo/creations/GeneratingViewController.h"

#include <algorithm>

using namespace lumo;
using namespace lumo::testing;

namespace {

// Puts a new PhotoViewController on a navigation stack for each test. The base constructor has
// reset the generators by the time SetUp runs, so the tab is built from their launch values.
class ArtTab : public ArtScreenTest {
  protected:
    void SetUp() override {
        tab = std::make_shared<PhotoViewController>();
        stack = show(tab);
    }
    // The prompt card as the list shows it.
    std::shared_ptr<PromptTableViewCell> card() {
        // Section 1 holds the prompt card alone. The cell is looked up on every call and not kept,
        // so a test reads the one the list holds at that moment, also after returning to the tab.
        return std::dynamic_pointer_cast<PromptTableViewCell>(tab->photoTableView()->cellForItem({1, 0}));
    }
    // Goes through card() for the same reason, so the item belongs to the strip currently in the
    // list.
    std::shared_ptr<StyleCollectionViewCell> styleItem(int index) {
        return std::dynamic_pointer_cast<StyleCollectionViewCell>(
            card()->styleCollectionView->cellForItem({0, index}));
    }
    // Reads the strip's own selection, which is separate from the generator's
    // currentSelectedStyle; tests compare the two to see that they agree.
    std::vector<int> shownStyles() {
        std::vector<int> shown;
        for (auto path : card()->styleCollectionView->indexPathsForSelectedItems())
            shown.push_back(path.item);
        return shown;
    }
    // Leaves the tab for another screen and comes back, as a person does.
    void leaveAndReturn() {
        // The detail screen is opened without any content, since only the tab's disappearing and
        // reappearing matters here.
        tab->push(Screens::detail, [](kit::ViewController&) {});
        settle();
        stack->popViewController(true);
        settle();
    }
    // Takes the whole new content of the field and not single keystrokes: "x" followed by "a"
    // leaves "a". Editing is not ended, so the field keeps the focus until the test or the screen
    // takes it away.
    void type(const std::string& text) {
        auto field = card()->photoTextView;
        field->beginEditing();
        field->userChangedText(text);
    }

    std::shared_ptr<PhotoViewController> tab;
    std::shared_ptr<kit::NavigationController> stack;
};

} // namespace

// Section 0 is the row of model families, section 1 the prompt card and section 2 the six
// examples, the only section with a header.
TEST_F(ArtTab, ThreeSectionsWithTheDiscoverHeader) {
    auto table = tab->photoTableView();
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfItems(0), 1);
    EXPECT_EQ(table->numberOfItems(1), 1);
    EXPECT_EQ(table->numberOfItems(2), 6);
    EXPECT_EQ(table->sizeForItem({0, 0})->height, 50);
    EXPECT_EQ(table->sizeForItem({1, 0})->height, 460);
    EXPECT_EQ(table->sizeForItem({2, 3})->height, 418);
    EXPECT_FALSE(table->header(0).has_value());
    EXPECT_FALSE(table->header(1).has_value());
    auto header = table->header(2);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->second, 30);
    auto label = std::dynamic_pointer_cast<kit::Label>(header->first->child("titleLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Discover");
    EXPECT_EQ(label->fontName(), "SFProDisplay-Semibold");

    // Rows count from 0 but the pictures and texts from 1, so row 0 shows discover_image_1 and
    // photo_discover_1.
    auto row = std::dynamic_pointer_cast<DiscoverTableViewCell>(table->cellForItem({2, 0}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->discoverImage->source(), "discover_image_1");
    EXPECT_EQ(row->discoverLabel->text(), kit::localized("photo_discover_1"));
    EXPECT_EQ(row->blurEffectView->child("blurView")->tag(), DiscoverTableViewCell::blurTag);
    EXPECT_EQ(card()->ratioLabel->text(), "Aspect Ratio:");
    EXPECT_EQ(card()->styleLabel->text(), "Select Style");
    EXPECT_EQ(card()->generateButton->title(), "Generate");
}

// Blank text is kept in the generator but counts as no prompt on the card: two spaces are stored
// as two spaces, while the placeholder stays visible and the button disabled.
TEST_F(ArtTab, GenerateIsOfferedOnlyForAPromptWithMoreThanBlanks) {
    struct Case {
        const char* name;
        const char* typed;
        bool offered;
    };
    const std::array cases{Case{"empty", "", false}, Case{"spaces", "  ", false},
                           Case{"line break", "\n", false}, Case{"a letter", "a", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a real prompt makes each blank case a change: the button has to be
        // switched off again, which a card that never enabled it would not prove.
        type("x");
        type(c.typed);
        auto prompt = card();
        EXPECT_EQ(PhotoGenerator::shared().currentUserPrompt, c.typed); // stored as typed
        EXPECT_EQ(prompt->placeHolder->alpha(), c.offered ? 0 : 1);
        EXPECT_EQ(prompt->generateButton->isEnabled(), c.offered);
        EXPECT_EQ(prompt->generateButton->backgroundImageName(), c.offered ? "photo_generate_image" : "");
        // Ending the edit must not alter the placeholder, so the same value is expected as during
        // typing.
        prompt->photoTextView->endEditing();
        EXPECT_EQ(prompt->placeHolder->alpha(), c.offered ? 0 : 1);
    }
}

// One touch reaches both the field and the list, so a list tap soon after the field gained focus
// has to be ignored, or the keyboard would close as it opens.
TEST_F(ArtTab, ATapOnTheListClosesTheKeyboardButNotTheTapThatOpenedIt) {
    auto field = card()->photoTextView;
    field->tap();                 // the field takes the focus as the finger lands...
    tab->photoTableView()->tap(); // ...and the list hears of the same tap as it ends
    EXPECT_TRUE(field->isFirstResponder());
    // Moves the test queue forward by exactly the ignored span, without real waiting; from that
    // moment a list tap counts as a new one and ends editing.
    queue->advance(PhotoViewController::focusingTouchDuration);
    tab->photoTableView()->tap();
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(ArtTab, TheDiceReplacesThePromptAndTheClearButtonEmptiesIt) {
    type("my own words");
    card()->randomButton->tap();
    const auto& prompts = catalogue::artPromptList();
    const auto drawn = PhotoGenerator::shared().currentUserPrompt;
    // The draw is random, so the test asks only that the text comes from the catalogue, then holds
    // the field to that same text.
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), drawn), prompts.end());
    EXPECT_EQ(card()->photoTextView->text(), drawn);
    EXPECT_EQ(card()->placeHolder->alpha(), 0);
    EXPECT_TRUE(card()->generateButton->isEnabled());
    // type() left the field focused, so this shows that the dice also ends editing.
    EXPECT_FALSE(card()->photoTextView->isFirstResponder());

    // Clearing has to undo all of it together: the stored prompt, the visible text, the
    // placeholder and the button.
    card()->closeButton->tap();
    EXPECT_EQ(PhotoGenerator::shared().currentUserPrompt, "");
    EXPECT_EQ(card()->photoTextView->text(), "");
    EXPECT_EQ(card()->placeHolder->alpha(), 1);
    EXPECT_FALSE(card()->generateButton->isEnabled());
}

// The generator owns the chosen style and the strip mirrors it. A tap on another style replaces
// the choice, and a tap on the chosen one removes it.
TEST_F(ArtTab, StylesToggleAndTheStripShowsTheGeneratorsStyleAfterReturning) {
    type("a castle");
    auto strip = card()->styleCollectionView;
    ASSERT_EQ(strip->numberOfItems(0), 12);
    EXPECT_EQ(styleItem(0)->styleName->text(), "Anime");
    EXPECT_EQ(styleItem(0)->coverView->alpha(), 0.5);
    const auto& styles = catalogue::styleList();

    strip->selectItem({0, 0});
    EXPECT_EQ(PhotoGenerator::shared().currentSelectedStyle, styles[0]);
    EXPECT_TRUE(styleItem(0)->isSelected());
    EXPECT_EQ(styleItem(0)->styleImage->borderWidth(), 2);
    // Item 0 is still selected here, so a result of only 3 shows that the strip allows a single
    // choice.
    strip->selectItem({0, 3});
    EXPECT_EQ(PhotoGenerator::shared().currentSelectedStyle, styles[3]);
    EXPECT_EQ(shownStyles(), std::vector{3});
    EXPECT_TRUE(log.contains("Current selected style is: Cyberpunk"));

    // After the return the strip is fetched through card() again instead of through the earlier
    // pointer, and its selection has to match the generator's style.
    leaveAndReturn();
    EXPECT_EQ(shownStyles(), std::vector{3});
    EXPECT_TRUE(styleItem(3)->isSelected());
    // Item 3 is already chosen, so this tap clears it in both the generator and the strip, while
    // the prompt is left alone.
    card()->styleCollectionView->selectItem({0, 3});
    EXPECT_FALSE(PhotoGenerator::shared().currentSelectedStyle.has_value());
    EXPECT_TRUE(shownStyles().empty());
    EXPECT_EQ(PhotoGenerator::shared().currentUserPrompt, "a castle");
}

TEST_F(ArtTab, OnlyTheChosenRatioIsMarkedAndItDecidesTheSize) {
    // Reads the three buttons anew on each call, in the order first, second, third, so a leftover
    // mark on an earlier choice would show.
    auto marked = [&] {
        std::vector<bool> out;
        for (const auto& button :
             {card()->firstRatioButton, card()->seconRatioButton, card()->thirdRatioButton})
            out.push_back(button->isSelected());
        return out;
    };
    EXPECT_EQ(marked(), (std::vector{true, false, false}));
    EXPECT_EQ(card()->seconRatioButton->backgroundColor(), kit::namedColorOrWhite("textView_color"));
    card()->seconRatioButton->tap();
    EXPECT_EQ(PhotoGenerator::shared().selectedRatio, RatioMeasure::second);
    EXPECT_EQ(marked(), (std::vector{false, true, false}));
    EXPECT_EQ(card()->seconRatioButton->backgroundColor(), kit::namedColorOrWhite("ratio_selected"));

    type("a tower");
    card()->generateButton->tap();
    settle();
    // The second ratio becomes an upright picture of 768 by 1024, three to four, and those numbers
    // have to arrive in the request itself.
    auto calls = cloud->callsNamed("imageGenerator");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data["width"], cloud::Value(768));
    EXPECT_EQ(calls[0].data["height"], cloud::Value(1024));
}

TEST_F(ArtTab, AStyleWhoseModelTakesOnlySquaresGreysTheOtherRatios) {
    // Starts from the third ratio so that the fall back to the first is a visible change and not
    // just the launch value.
    card()->thirdRatioButton->tap();
    // A copy of a catalogue style gets the square-only model, so the test does not depend on which
    // styles use that model.
    PhotoStyle square = catalogue::styleList()[1];
    square.modelType = AIModels::vanGoghDiffusion;
    PhotoGenerator::shared().currentSelectedStyle = square;
    // The style was assigned directly, without the strip, so the change has to be announced before
    // the ratio and the buttons follow. The order matters: the style first, then the announcement.
    PhotoGenerator::shared().announceStyleChange();
    EXPECT_EQ(PhotoGenerator::shared().selectedRatio, RatioMeasure::first);
    EXPECT_TRUE(card()->firstRatioButton->isEnabled());
    EXPECT_TRUE(card()->firstRatioButton->isSelected());
    for (const auto& button : {card()->seconRatioButton, card()->thirdRatioButton}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_LT(button->alpha(), 1);
    }
    // Dropping the style makes the other ratios available again, once more only after the
    // announcement.
    PhotoGenerator::shared().currentSelectedStyle.reset();
    PhotoGenerator::shared().announceStyleChange();
    EXPECT_TRUE(card()->thirdRatioButton->isEnabled());
    EXPECT_EQ(card()->thirdRatioButton->alpha(), 1);
}

// Choosing a family changes its colour on the tab and nothing else.
TEST_F(ArtTab, AFamilyIsHighlightedButNeverSent) {
    auto row = std::dynamic_pointer_cast<DiffusionTableViewCell>(tab->photoTableView()->cellForItem({0, 0}));
    ASSERT_NE(row, nullptr);
    auto families = row->diffusionCollectionView;
    ASSERT_EQ(families->numberOfItems(0), 3);
    auto midjourney = std::dynamic_pointer_cast<DiffusionCollectionViewCell>(families->cellForItem({0, 1}));
    EXPECT_EQ(midjourney->diffusionLabel->text(), "Midjourney");
    EXPECT_TRUE(families->indexPathsForSelectedItems().empty());
    families->selectItem({0, 1});
    EXPECT_EQ(midjourney->coverView->backgroundColor(), kit::namedColorOrWhite("diffuison_selected"));
    // Midjourney has to lose its colour when the next family is chosen, so no two families look
    // selected at once.
    families->selectItem({0, 2});
    EXPECT_EQ(midjourney->coverView->backgroundColor(), kit::Color::clear());

    type("a tower");
    card()->generateButton->tap();
    settle();
    ASSERT_EQ(cloud->callsNamed("imageGenerator").size(), 1u);
    // Counting the entries catches a family added under any key, which a check for one particular
    // name would miss.
    EXPECT_EQ(cloud->callsNamed("imageGenerator")[0].data.asMap().size(), 4u);
}

// Both taps come before settle(), so the second arrives before the first has been allowed to
// finish. Two controllers on the stack are the tab and a single wait screen.
TEST_F(ArtTab, ADoubleTapOnGenerateOpensOneWaitScreenAndMakesOneRequest) {
    type("a lighthouse");
    card()->generateButton->tap();
    card()->generateButton->tap();
    settle();
    EXPECT_EQ(stack->viewControllers().size(), 2u);
    auto wait = topAs<GeneratingViewController>();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->comingPageType, PageType::photo);
    EXPECT_EQ(cloud->callsNamed("imageGenerator").size(), 1u);
}

TEST_F(ArtTab, AnExampleOpensItsDetailWhoseGenerateUsesItsTextAndShowsItBackInTheCard) {
    // Row 1 is the second example, hence photo_discover_2 and discover_image_2 below.
    tab->photoTableView()->selectItem({2, 1});
    settle();
    auto detail = topAs<DetailViewController>();
    ASSERT_NE(detail, nullptr);
    const auto text = kit::localized("photo_discover_2");
    EXPECT_EQ(detail->camePageType, PageType::photo);
    EXPECT_EQ(detail->exampleImage()->source(), "discover_image_2");
    EXPECT_EQ(detail->textView()->text(), text);
    EXPECT_EQ(detail->generateButton()->title(), "Generate");
    EXPECT_EQ(detail->generateButton()->gradientLayers().size(), 1u);
    // The list drops its selection once the detail is open, so no example looks chosen on return.
    EXPECT_TRUE(tab->photoTableView()->indexPathsForSelectedItems().empty());

    detail->copyButton()->tap();
    EXPECT_EQ(fakes->pasteboard->value, text);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Copied to clipboard");
    tapAlert("OK");

    // The detail's button needs the same guard against a double tap as the card's: one wait screen
    // and one request.
    detail->generateButton()->tap();
    detail->generateButton()->tap();
    settle();
    auto wait = topAs<GeneratingViewController>();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->comingPageType, PageType::photo);
    auto calls = cloud->callsNamed("imageGenerator");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data["prompt"], cloud::Value(text));

    // The text was never typed into the card. It went from the detail into the shared generator,
    // and the card has to pick it up from there when the tab returns.
    stack->popToRootViewController(true);
    settle();
    EXPECT_EQ(card()->photoTextView->text(), text);
    EXPECT_TRUE(card()->generateButton->isEnabled());
}

TEST_F(ArtTab, InVideoModeTheDetailLoopsItsExampleAndHandsItsTextToTheVideoGenerator) {
    cloud->setCurrentUid("u1");
    // A marker value: if the detail in video mode wrote to the photo generator, "kept" would be
    // gone at the end.
    PhotoGenerator::shared().currentUserPrompt = "kept";
    auto detail =
        tab->push<DetailViewController>(DetailViewController::screenName, [](DetailViewController& s) {
            // The fields are filled in by this callback during the push; camePageType decides
            // which generator receives the text and which mode the wait screen gets.
            s.discoverText = "Unicorn on a rainbow";
            s.videoUrl = "video_3";
            s.camePageType = PageType::video;
        });
    settle();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->videoPlayerLayer->isPlaying());
    // Only the file name is compared, as the folder in front of it depends on where the package
    // lies.
    EXPECT_NE(detail->videoPlayerLayer->source().find("video_3.mp4"), std::string::npos);
    EXPECT_EQ(detail->videoView()->cornerRadius(), 20);
    detail->generateButton()->tap();
    settle();
    EXPECT_EQ(VideoGenerator::shared().currentUserPrompt(), "Unicorn on a rainbow");
    EXPECT_EQ(PhotoGenerator::shared().currentUserPrompt, "kept");
    auto wait = topAs<GeneratingViewController>();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->comingPageType, PageType::video);

    // A name the package lacks leaves the video area empty.
    stack->popToRootViewController(true);
    settle();
    auto missing =
        tab->push<DetailViewController>(DetailViewController::screenName, [](DetailViewController& s) {
            s.videoUrl = "no_such_video";
            s.camePageType = PageType::video;
        });
    settle();
    // The view itself exists but has no player layer, and the screen must still open and close
    // normally, which the close button then shows by leading back to the tab.
    EXPECT_EQ(missing->videoView()->child("videoPlayerLayer"), nullptr);
    missing->closeButton()->tap();
    settle();
    EXPECT_EQ(stack->topViewController(), tab);
}
