/*
 * Walks the onboarding pages and the headshot home screen through a real navigation stack, using a
 * work queue that the tests drain or advance by hand. The fixture's show() builds the onboarding
 * controller and makes its stack the window's root, and tapContinue() drains the queue after the
 * tap so that expectations see the settled state. Two tests go through the pages to the home
 * screen, without and with the rating page; two configure a page cell directly; the last one
 * starts at the home screen itself. A test that uses the fixture's screen or stack has to call
 * show() first.
 */
#include "LaunchEnvironment.h"

#include "Kit/Foundation/Bundle.h"
#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/headshot/HeadshotViewController.h"
#include "Lumo/support/OnboardingCollectionViewCell.h"
#include "Lumo/support/OnboardingViewController.h"
#include "Lumo/support/VideoPlayerHelper.h"

#include <fstream>

using namespace lumo;

namespace {

class Onboarding : public LaunchEnvironment {
  protected:
    // Onboarding as the launch shows it: the root of its own stack in the window.
    void show() {
        screen = std::make_shared<OnboardingViewController>();
        stack = kit::NavigationController::withRoot(screen);
        window->setRootViewController(stack);
        queue->runUntilIdle();
    }
    void tapContinue() {
        screen->continueButton()->tap();
        queue->runUntilIdle();
    }
    // Gives null while some other controller is on top, so the same call proves both that
    // onboarding is still showing and that it has ended.
    [[nodiscard]] std::shared_ptr<HeadshotViewController> home() const {
        return std::dynamic_pointer_cast<HeadshotViewController>(shownIn(stack->topViewController()));
    }
    // Reads the item recorded under "scrollTo" in the collection view's properties. The result is
    // -1 when no scroll was recorded, which cannot be confused with page 0.
    [[nodiscard]] int scrolledTo() const {
        auto target = screen->collectionView()->properties().find("scrollTo");
        return target == screen->collectionView()->properties().end() ? -1 : (*target)["item"].get<int>();
    }

    std::shared_ptr<OnboardingViewController> screen;
    std::shared_ptr<kit::NavigationController> stack;
};

} // namespace

TEST_F(Onboarding, TwoPagesThenTheHeadshotHomeWithoutAReviewAndCompletionRecordedOnLeaving) {
    show();
    ASSERT_EQ(screen->collectionView()->numberOfItems(0), 2);
    EXPECT_TRUE(stack->isNavigationBarHidden());
    EXPECT_EQ(screen->continueButton()->title(), "Continue");
    ASSERT_EQ(screen->continueButton()->gradientLayers().size(), 1u);
    EXPECT_EQ(screen->continueButton()->gradientLayers()[0].cornerRadius, 20);

    auto first = std::dynamic_pointer_cast<OnboardingCollectionViewCell>(
        screen->collectionView()->cellForItem({0, 0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->titleLabel->text(), "Your best headshots, from selfies");
    EXPECT_EQ(first->image->source(), "onboarding_1");

    tapContinue();
    EXPECT_EQ(screen->viewModel->currentIndex(), 1);
    EXPECT_EQ(scrolledTo(), 1);
    // Index 1 is the last of the two pages, and reaching it is not enough: the home screen and the
    // completion flag both wait for the second tap.
    EXPECT_EQ(home(), nullptr);
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey(DefaultsKeys::isOnboardingCompleted));

    tapContinue();
    ASSERT_NE(home(), nullptr);
    EXPECT_GE(lineOf("toHome"), 0);
    EXPECT_EQ(fakes->review->requests, 0);
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey(DefaultsKeys::isOnboardingCompleted));
    ASSERT_EQ(cloud->events().size(), 1u);
    EXPECT_EQ(cloud->events()[0].name, "onboarding_complete");
    EXPECT_TRUE(cloud->events()[0].parameters.empty());
}

TEST_F(Onboarding, TheRatePageAsksForAReviewAndHoldsTheButtonForFourSeconds) {
    // Set before show(), so the screen is built with the flag already on. The page count goes from
    // 2 to 3 and the rating page takes index 2.
    RemoteConfig::setOnboardingHelpGrow(true);
    show();
    ASSERT_EQ(screen->collectionView()->numberOfItems(0), 3);
    auto rate = std::dynamic_pointer_cast<OnboardingCollectionViewCell>(
        screen->collectionView()->cellForItem({0, 2}));
    EXPECT_EQ(rate->titleLabel->text(), "Help us grow");
    EXPECT_EQ(rate->image->source(), "onboarding_4");
    tapContinue();
    tapContinue();
    EXPECT_EQ(screen->viewModel->currentIndex(), 2);

    tapContinue();
    EXPECT_EQ(fakes->review->requests, 1);
    // The pointer is kept so that the same indicator can be checked again after the wait, when its
    // alpha has to be 0.
    auto spinner = std::dynamic_pointer_cast<kit::ActivityIndicator>(
        screen->continueButton()->child("activityIndicator"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->color(), kit::Color::black());
    EXPECT_FALSE(screen->continueButton()->isUserInteractionEnabled());
    tapContinue(); // ignored while waiting
    EXPECT_EQ(fakes->review->requests, 1);

    // The two steps bracket the four seconds: at 3.9 the button is still held, and at 3.9 + 0.2 =
    // 4.1 it has been released.
    queue->advance(3.9);
    EXPECT_EQ(home(), nullptr);
    EXPECT_FALSE(screen->continueButton()->isUserInteractionEnabled());

    queue->advance(0.2);
    queue->runUntilIdle();
    EXPECT_EQ(spinner->alpha(), 0);
    EXPECT_TRUE(screen->continueButton()->isUserInteractionEnabled());
    EXPECT_NE(home(), nullptr);
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey(DefaultsKeys::isOnboardingCompleted));
}

TEST_F(Onboarding, APageWhosePictureIsMissingStillShowsItsTexts) {
    OnboardingCollectionViewCell cell;
    cell.configure(
        OnboardingItem{OnboardingItemType::first, OnboardingAssetType::image, "T", "D", "no_such_picture"});
    EXPECT_EQ(cell.image->sourceKind(), "");
    EXPECT_EQ(cell.titleLabel->text(), "T");
    EXPECT_EQ(cell.descLabel->text(), "D");
    // Configuring with no item leaves the earlier one in place, so the title is still "T".
    cell.configure(std::nullopt);
    EXPECT_EQ(cell.item->title, "T");
}

TEST_F(Onboarding, VideoPagesPlayOnlyTheMappedResourceVideosInALoop) {
    auto resources = root / "resources";
    std::filesystem::create_directories(resources);
    // The file only has to exist under this name; the fake player records what it is asked to
    // load.
    std::ofstream(resources / "onboarding_2.mp4") << "video";
    // The resource path belongs to the whole process, so the old one is kept here and put back at
    // the end for the tests that follow.
    auto previous = kit::Bundle::main().resourcePath();
    kit::Bundle::setMainResourcePath(resources);

    auto& helper = VideoPlayerHelper::shared();
    OnboardingCollectionViewCell cell;
    // No player is made for this name, so the player of the next configure() is the first in the
    // list, at index 0.
    cell.configure(
        OnboardingItem{OnboardingItemType::first, OnboardingAssetType::video, "", "", "onboarding_7"});
    EXPECT_TRUE(fakes->players.empty());

    cell.configure(
        OnboardingItem{OnboardingItemType::first, OnboardingAssetType::video, "", "", "onboarding_2"});
    ASSERT_EQ(fakes->players.size(), 1u);
    EXPECT_TRUE(fakes->players[0]->looping);
    EXPECT_TRUE(fakes->players[0]->playing);
    EXPECT_NE(fakes->players[0]->loaded.find("onboarding_2.mp4"), std::string::npos);
    // The cell carries the shared helper's own layer, compared by pointer, so reusing the cell has
    // to act on that shared object.
    EXPECT_EQ(cell.child(VideoPlayerHelper::layerName), helper.videoPlayerLayer);

    cell.prepareForReuse();
    EXPECT_FALSE(fakes->players[0]->playing);
    EXPECT_EQ(helper.queuePlayer, nullptr);
    EXPECT_TRUE(helper.videoPlayerLayer->isHidden());
    kit::Bundle::setMainResourcePath(previous);
}

TEST_F(Onboarding, TheHeadshotHomeShowsItsCallToActionAndOpensTheNextScreens) {
    // This local hides the fixture's home(), and show() is not called here, so the fixture's
    // screen and stack stay null.
    auto home = std::make_shared<HeadshotViewController>();
    auto homeStack = kit::NavigationController::withRoot(home);
    window->setRootViewController(homeStack);
    EXPECT_EQ(home->headerLabel()->text(), "Realistic AI");
    EXPECT_EQ(home->titleLabel()->text(), "Generate your photos with");
    EXPECT_EQ(home->descLabel()->text(), "Realistic AI");
    EXPECT_EQ(home->generateButton()->title(), "Generate My Photos");
    EXPECT_TRUE(home->generateButton()->gradientLayers().empty()); // applied on the next turn
    queue->runUntilIdle();
    EXPECT_EQ(home->generateButton()->gradientLayers().size(), 1u);

    home->generateButton()->tap();
    EXPECT_EQ(homeStack->topViewController()->className(), "HeadshotTypeViewController");
    // Popping without animation does not end the wait begun by the first push: the next tap is
    // ignored, leaving the root alone on the stack. Once transitionDuration has passed, the
    // settings button opens its screen.
    homeStack->popViewController(false);
    home->generateButton()->tap(); // a second tap while the screen comes in opens nothing
    EXPECT_EQ(homeStack->viewControllers().size(), 1u);
    queue->advance(kit::NavigationController::transitionDuration);
    home->settingsButton()->tap();
    EXPECT_EQ(homeStack->topViewController()->className(), "SettingsViewController");
}
