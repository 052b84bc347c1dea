/*
 * Plays a person using the Video tab: the real screen is shown in a navigation stack, its card and
 * list are worked, and the tests look at the card and at what lands on the stack. The prompt lives
 * in the shared VideoGenerator and not in the screen, so the fixture hands that object an
 * in-memory cloud and an empty prompt before each test and clears it afterwards. Screen changes
 * have to be settled before the stack is inspected.
 */
#include "tests/common/ScreenTest.h"

#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/art/ContentCatalogue.h"
#include "Lumo/art/DetailViewController.h"
#include "Lumo/creations/GeneratingViewController.h"
#include "Lumo/video/VideoGenerator.h"
#include "Lumo/video/VideoPromptTableViewCell.h"
#include "Lumo/video/VideoViewController.h"

#include <algorithm>
#include <array>

using namespace lumo;

namespace {

// A screen that other work brings, standing in so that what the tab opens can be seen.
class StandInScreen : public kit::ViewController {
  public:
    explicit StandInScreen(kit::ScreenName name) : kit::ViewController(name) {}
};

class VideoTabTest : public lumo::testing::ScreenTest {
  protected:
    VideoTabTest() {
        // The factory copies the name because the registry keeps it after the loop variable is
        // gone.
        for (auto name : {Screens::settings})
            kit::ScreenRegistry::shared().registerScreen(
                name, [name] { return std::make_shared<StandInScreen>(name); });
        cloud->setCurrentUid("u1");
        generator().setClient(cloud);
        generator().setCurrentUserPrompt("");
    }
    // Order matters here. The screen goes first and the queue is drained while the generator still
    // has its client, so leftover work does not meet a missing one. The delegate is dropped before
    // the prompt is blanked, so that assignment is not announced to a finished test.
    ~VideoTabTest() override {
        screen.reset();
        window->setRootViewController(nullptr);
        queue->runUntilIdle();
        generator().delegate.reset();
        generator().setCurrentUserPrompt("");
        generator().userGeneratedVideos.clear();
        generator().setClient(nullptr);
    }
    static VideoGenerator& generator() { return VideoGenerator::shared(); }

    void open() {
        screen = std::make_shared<VideoViewController>();
        stack = show(screen);
    }
    // Asked for anew on each use; the result is null if the first row is not the prompt cell.
    std::shared_ptr<VideoPromptTableViewCell> card() {
        return std::dynamic_pointer_cast<VideoPromptTableViewCell>(
            screen->videoTableView()->cellForItem({0, 0}));
    }
    // What a person sees of the card.
    struct Look {
        std::string text;
        bool placeholderShown;
        bool generateEnabled;
        std::string background;
    };
    // The placeholder is hidden by its alpha, so anything above one half counts as shown.
    Look look() {
        auto c = card();
        return {c->videoTextView->text(), c->placeHolder->alpha() > 0.5, c->generateButton->isEnabled(),
                c->generateButton->backgroundImageName()};
    }

    std::shared_ptr<VideoViewController> screen;
    std::shared_ptr<kit::NavigationController> stack;
};

} // namespace

TEST_F(VideoTabTest, ThePromptCardThenTheSixExamplesUnderTheDiscoverHeader) {
    open();
    auto table = screen->videoTableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfItems(0), 1);
    EXPECT_EQ(table->numberOfItems(1), 6);
    EXPECT_EQ(table->sizeForItem({0, 0})->height, 222);
    EXPECT_EQ(table->sizeForItem({1, 3})->height, 418);
    EXPECT_FALSE(table->header(0).has_value());
    auto header = table->header(1);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->second, 30);
    auto title = std::dynamic_pointer_cast<kit::Label>(header->first->child("titleLabel"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Discover");
    EXPECT_EQ(title->fontName(), "SFProDisplay-Semibold");
    EXPECT_EQ(title->fontSize(), 24);

    const auto& examples = catalogue::videoDiscoverList();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        auto row = table->cellForItem({1, i});
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->reuseIdentifier(), "DiscoverTableViewCell");
        auto label = std::dynamic_pointer_cast<kit::Label>(row->child("discoverLabel"));
        ASSERT_NE(label, nullptr);
        // An example without a prompt is expected to show an empty label.
        EXPECT_EQ(label->text(), examples[static_cast<std::size_t>(i)].prompt.value_or(""));
        auto picture = std::dynamic_pointer_cast<kit::ImageView>(row->child("discoverImage"));
        ASSERT_NE(picture, nullptr);
        const auto& image = examples[static_cast<std::size_t>(i)].image;
        // Two levels to check before the name is read: the optional must hold a pointer, and the
        // pointer must not be null.
        ASSERT_TRUE(image && *image);
        EXPECT_EQ(picture->source(), (*image)->name);
    }
}

TEST_F(VideoTabTest, TypingClearingAndTheDiceDecideThePlaceholderAndGenerate) {
    open();
    auto c = card();
    EXPECT_EQ(c->generateButton->title(), "Generate");
    struct Step {
        const char* name;
        std::function<void()> act;
        bool placeholderShown;
        bool generateEnabled;
    };
    // The steps run in this order on one card, each starting from what the last one left. Focusing
    // alone hides the placeholder without enabling the button, and blanks bring the placeholder
    // back although the field has text.
    const std::array steps{
        Step{"fresh", [] {}, true, false},
        Step{"focus the empty field", [&] { c->videoTextView->beginEditing(); }, false, false},
        Step{"only blanks", [&] { c->videoTextView->userChangedText("  \n "); }, true, false},
        Step{"a prompt", [&] { c->videoTextView->userChangedText("waves at dusk "); }, false, true},
        Step{"leave the field", [&] { c->videoTextView->endEditing(); }, false, true},
        Step{"clear", [&] { c->closeButton->tap(); }, true, false},
        Step{"dice", [&] { c->randomButton->tap(); }, false, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(c->placeHolder->alpha() > 0.5, step.placeholderShown);
        EXPECT_EQ(c->generateButton->isEnabled(), step.generateEnabled);
        EXPECT_EQ(c->generateButton->backgroundImageName(),
                  step.generateEnabled ? "photo_generate_image" : "");
        // The shared prompt follows the field character for character, so "waves at dusk " keeps
        // its trailing blank and even the blanks-only text is stored.
        EXPECT_EQ(c->videoTextView->text(), generator().currentUserPrompt());
    }
    // The dice picked one of the 40 video prompts, untouched.
    const auto& prompts = catalogue::videoPromptList();
    EXPECT_EQ(prompts.size(), 40u);
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), generator().currentUserPrompt()), prompts.end());
    // Leaving the field was the last change of focus; clearing and rolling the dice must not bring
    // the keyboard back.
    EXPECT_FALSE(c->videoTextView->isFirstResponder());

    // A blank prompt is never sent: the disabled button ignores the tap.
    c->closeButton->tap();
    c->generateButton->tap();
    settle();
    EXPECT_EQ(stack->viewControllers().size(), 1u);
}

TEST_F(VideoTabTest, APromptSetElsewhereEnablesGenerateAndShowsOnTheNextVisit) {
    open();
    (void)card();
    // The detail screen or the result screen takes over a prompt.
    generator().setCurrentUserPrompt("a fox running through snow");
    // The button follows the shared prompt at once, so for a while it is enabled beside an empty
    // field.
    EXPECT_TRUE(card()->generateButton->isEnabled());
    EXPECT_EQ(card()->videoTextView->text(), ""); // the field follows when the tab shows again

    screen->notifyWillDisappear(false);
    screen->notifyDidDisappear(false);
    // Will-appear alone has to refill the field; did-appear is not sent.
    screen->notifyWillAppear(false);
    auto seen = look();
    EXPECT_EQ(seen.text, "a fox running through snow");
    EXPECT_FALSE(seen.placeholderShown);
    EXPECT_TRUE(seen.generateEnabled);
}

TEST_F(VideoTabTest, ADoubleTapOnGenerateOpensOneWaitScreen) {
    open();
    auto c = card();
    c->videoTextView->userChangedText("a paper boat on a river");
    c->generateButton->tap();
    // Tapped again before anything settles, while the first push may still be under way.
    c->generateButton->tap();
    settle();
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    auto wait = std::dynamic_pointer_cast<GeneratingViewController>(stack->topViewController());
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->comingPageType, PageType::video);
    // No request yet is acceptable here; a second one is not.
    EXPECT_LE(cloud->callsNamed("videoGenerator").size(), 1u);
    // The prompt survives the generation.
    EXPECT_EQ(generator().currentUserPrompt(), "a paper boat on a river");
}

TEST_F(VideoTabTest, AnExampleOpensTheDetailScreenAndThePromptRowOpensNothing) {
    open();
    auto table = screen->videoTableView();
    (void)table->cellForItem({0, 0});
    table->selectItem({0, 0});
    settle();
    EXPECT_EQ(stack->viewControllers().size(), 1u);

    (void)table->cellForItem({1, 2});
    // Row 2 of section 1 stands for catalogue entry 2, counted from zero, and its prompt and
    // address must both be handed on.
    table->selectItem({1, 2});
    settle();
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    auto detail = std::dynamic_pointer_cast<DetailViewController>(stack->topViewController());
    ASSERT_NE(detail, nullptr);
    const auto& example = catalogue::videoDiscoverList()[2];
    EXPECT_EQ(detail->discoverText, example.prompt);
    EXPECT_EQ(detail->videoUrl, example.videoUrl);
    EXPECT_EQ(detail->camePageType, PageType::video);
}

TEST_F(VideoTabTest, ATapOnTheListClosesTheKeyboard) {
    open();
    auto c = card();
    c->videoTextView->beginEditing();
    ASSERT_TRUE(c->videoTextView->isFirstResponder());
    // The tap lands on the table, outside the field, and has to take the focus away.
    screen->videoTableView()->tap();
    EXPECT_FALSE(c->videoTextView->isFirstResponder());
}
