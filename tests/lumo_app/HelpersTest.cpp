/*
 * Exercises the app's small interface helpers: alerts, gradients, rounded corners and font
 * loading. The alert tests share a fixture that installs a hand-driven main queue and makes a
 * window with a root controller the key window; an alert asked for through showAlert appears only
 * once that queue is run. The view helpers are checked by reading back the layers and masks they
 * leave on a plain view. The font tests depend on a process-wide font book, so which face was used
 * earlier in the process matters to them.
 */
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Foundation/Bundle.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/FontBook.h"
#include "Kit/UI/Window.h"
#include "Lumo/Extensions+UIView.h"
#include "Lumo/FontGeneration.h"
#include "Lumo/support/AlertHelper.h"

#include <gtest/gtest.h>

using namespace lumo;

TEST(AlertButtonType, TitlesAreTheRawValues) {
    EXPECT_EQ(rawValue(AlertButtonType::TryAgain), "TryAgain");
    EXPECT_EQ(alertButtonTypeFromRawValue("Delete"), AlertButtonType::Delete);
    // The lookup needs the exact raw value: "TryAgain" has no space, so the spaced form matches
    // nothing.
    EXPECT_FALSE(alertButtonTypeFromRawValue("Try Again").has_value());
}

class AlertHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The queue is installed before any alert is requested, so that a test decides when the
        // queued presentation happens.
        queue = kit::ManualMainQueue::install();
        window = std::make_shared<kit::Window>();
        root = std::make_shared<kit::ViewController>("root");
        window->setRootViewController(root);
        kit::Window::setKey(window);
    }
    // The key window is process-wide, so it is cleared to keep one test's root from receiving
    // another test's alerts.
    void TearDown() override { kit::Window::setKey(nullptr); }
    // Gives null both when the screen presents nothing and when what it presents is not an alert.
    std::shared_ptr<kit::AlertController> shownBy(const std::shared_ptr<kit::ViewController>& screen) {
        return std::dynamic_pointer_cast<kit::AlertController>(screen->presentedViewController());
    }
    std::shared_ptr<kit::ManualMainQueue> queue;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::ViewController> root;
};

TEST_F(AlertHelperTest, ButtonsKeepTheirOrderAndDefaultStyleAndReportTheTappedType) {
    // Starts empty, so the last check also proves that the tap handler ran.
    std::optional<AlertButtonType> tapped;
    AlertHelper::showAlert(root, "Title", "Message", kit::AlertStyle::alert,
                           {AlertButtonType::OK, AlertButtonType::Cancel},
                           [&](AlertButtonType t) { tapped = t; });
    EXPECT_EQ(shownBy(root), nullptr); // presented on the next main-queue turn
    queue->runUntilIdle();
    auto alert = shownBy(root);
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0].title, "OK");
    EXPECT_EQ(alert->actions()[1].title, "Cancel");
    for (const auto& action : alert->actions())
        EXPECT_EQ(action.style, kit::AlertActionStyle::defaultStyle);
    // Index 1 is Cancel; a handler that reported the first button or the wrong index would give
    // OK.
    alert->tapAction(1);
    EXPECT_EQ(tapped, AlertButtonType::Cancel);
}

TEST_F(AlertHelperTest, PresenterOffScreenOrMissingFallsBackToTheRootAndWithNoWindowNothingShows) {
    // This controller is never put in a window, which is what makes it unfit to present.
    auto offScreen = std::make_shared<kit::ViewController>("off");
    AlertHelper::showAlert(offScreen, "T", "M", kit::AlertStyle::alert, {AlertButtonType::OK}, {});
    queue->runUntilIdle();
    EXPECT_EQ(shownBy(offScreen), nullptr);
    ASSERT_NE(shownBy(root), nullptr);
    // The first alert has to be gone before the next request; otherwise the check below would pass
    // on the old alert.
    root->dismiss(false);
    queue->runUntilIdle();

    AlertHelper::showAlert(nullptr, "T", "M", kit::AlertStyle::alert, {AlertButtonType::OK}, {});
    queue->runUntilIdle();
    EXPECT_NE(shownBy(root), nullptr);
    root->dismiss(false);
    queue->runUntilIdle();

    // The fixture still owns the window and the root, so the root can be examined although no key
    // window leads to it.
    kit::Window::setKey(nullptr);
    AlertHelper::showAlert(nullptr, "T", "M", kit::AlertStyle::alert, {AlertButtonType::OK}, {});
    queue->runUntilIdle();
    EXPECT_EQ(shownBy(root), nullptr);
}

TEST_F(AlertHelperTest, SimpleAlertHasOneCancelStyleOKThatClosesIt) {
    showSimpleAlert(*root, "Oops", "Something went wrong");
    // No queue run comes before this check: unlike showAlert, this helper presents within the
    // call.
    auto alert = shownBy(root);
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, "OK");
    EXPECT_EQ(alert->actions()[0].style, kit::AlertActionStyle::cancel);
    alert->tapAction(0);
    queue->runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST(Gradient, StandardGradientSitsBeneathTheButtonAtItsSize) {
    kit::Button button;
    button.setSize({300, 50});
    // This layer occupies index 0, so the standard gradient must be inserted under it rather than
    // appended. Afterwards the new one is at 0 and the old one at 1.
    button.insertGradientLayer({}, 0); // something already there
    addStandardGradient(button);
    ASSERT_EQ(button.gradientLayers().size(), 2u);
    const auto& layer = button.gradientLayers()[0];
    EXPECT_EQ(layer.frame.size, (kit::Size{300, 50}));
    EXPECT_EQ(layer.cornerRadius, 20);
    EXPECT_EQ(layer.locations, (std::vector<double>{0, 2}));
    EXPECT_EQ(layer.colors, gradientColors());
    EXPECT_EQ(gradientColors()[0], (kit::Color{0.8, 0, 1.0, 1}));
    EXPECT_EQ(gradientColors()[1], (kit::Color{0, 0.38, 1.0, 1}));
    // Both points have the same y, so the colours run from left to right, starting with the first
    // one.
    EXPECT_EQ(layer.startPoint, (kit::Point{0, 1}));
    EXPECT_EQ(layer.endPoint, (kit::Point{1, 1}));
}

TEST(RoundCorners, OnlyTheGivenCornersAreRounded) {
    kit::View view;
    view.setSize({200, 100});
    roundCorners(view, kit::BottomLeft | kit::BottomRight, 20);
    ASSERT_TRUE(view.cornerMask().has_value());
    EXPECT_TRUE(view.clipsToBounds());
    // The corners are bit flags; masking with the two top ones must leave nothing, which shows
    // that they stay square.
    EXPECT_EQ(view.cornerMask()->corners & (kit::TopLeft | kit::TopRight), 0u);
    EXPECT_EQ(view.cornerMask()->frame.size, (kit::Size{200, 100}));
}

TEST(FontGeneration, RegistersTheFaceFileOnceThenReturnsIt) {
    // The counter belongs to the shared font book, so only its growth is compared. The bold face
    // must not have been used earlier in this process, or the first call would add nothing.
    int before = kit::FontBook::shared().registrations();
    auto bold = font(AppFont::SFProDisplayBold, 17);
    EXPECT_EQ(bold.name, "SFProDisplay-Bold");
    EXPECT_EQ(bold.family, "SFProDisplay");
    EXPECT_EQ(bold.size, 17);
    EXPECT_EQ(kit::FontBook::shared().registrations(), before + 1);
    (void)font(AppFont::SFProDisplayBold, 12);
    // Another size of the same face reuses the registration, so the count does not move.
    EXPECT_EQ(kit::FontBook::shared().registrations(), before + 1);
    EXPECT_EQ(font(AppFont::SFProDisplaySemibold, 14).name, "SFProDisplay-Semibold");
}

TEST(FontGeneration, MissingFaceStopsWithTheNamedMessage) {
    // A fresh process, so no face is registered yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, so the changed resource path does not reach the other
    // tests. The message is matched as a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(
        {
            kit::Bundle::setMainResourcePath("/nonexistent", {});
            (void)font(AppFont::SFProDisplaySemibold, 10);
        },
        "Lumo/FontGeneration: Fatal error: Unable to initialize font 'SFProDisplay-Semibold' "
        "\\(SFProDisplay\\)");
}
