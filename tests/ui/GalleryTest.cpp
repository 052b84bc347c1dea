// The shell's own pieces driven with real mouse events: a sheet at its height that a swipe down
// dismisses, alert and action sheet buttons, a card stack the finger flings, the photo picker.
// With LUMO_SHOTS_DIR set, each leaves a screenshot there.

#include "Kit/Foundation/Bundle.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CardStackView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/PhotoPickerViewController.h"
#include "tests/common/ScreenTest.h"
#include "tests/ui/ShellHarness.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using shell::testing::QmlWarnings;
using shell::testing::ShellHarness;

// Drives real kit screens through the shell with synthetic mouse events and checks both ends: the
// QML items in the window, and what the kit objects recorded. CardScreen is the card stack under
// test and also the screen that presents the sheet, alert and picker. A test makes a ShellHarness
// from the fixture's window and queue, shows a screen, sends input through click or drag, and lets
// animations run with wait or waitFor before it looks at the outcome. The fixture collects QML
// warnings throughout, and each test ends by expecting none.
const QString testQml = QString(LUMO_SOURCE_DIR) + "/tests/ui/qml";

class PlainScreen : public kit::ViewController {
  public:
    PlainScreen() : kit::ViewController("PlainScreen") {}
    void viewDidLoad() override { outlet<kit::Label>("titleLabel")->setText("A sheet"); }
};

// A stack of picture cards with Delete and Save, as the result cards are.
class CardScreen : public kit::ViewController,
                   public kit::CardStackDataSource,
                   public kit::CardStackDelegate {
  public:
    CardScreen() : kit::ViewController("CardScreen") {}
    std::shared_ptr<kit::CardStackView> cards() { return outlet<kit::CardStackView>("cards"); }
    void viewDidLoad() override {
        // shared_from_this needs the screen to be owned by a shared_ptr already, so tests build it
        // with make_shared. The downcast reaches CardScreen, from which the two casts below give
        // the stack its interface pointers, all sharing one ownership count.
        auto self = std::dynamic_pointer_cast<CardScreen>(shared_from_this());
        cards()->setDataSource(std::static_pointer_cast<kit::CardStackDataSource>(self));
        cards()->setDelegate(std::static_pointer_cast<kit::CardStackDelegate>(self));
        // The data source has to be set before this, as the reload asks it for cards. The count
        // label is filled at the end of this method because it reads the top card.
        cards()->reloadData();
        auto remove = outlet<kit::Button>("deleteButton");
        remove->setTitle("Delete");
        remove->setBackgroundColor(kit::Color{0.2, 0.2, 0.22, 1});
        remove->setCornerRadius(26);
        // A weak pointer, since a shared one captured here would keep the screen alive for as long
        // as the button holds its action.
        remove->onTap([weak = std::weak_ptr(self)] {
            if (auto screen = weak.lock()) screen->cards()->swipe(kit::SwipeDirection::left);
        });
        auto save = outlet<kit::Button>("saveButton");
        save->setTitle("Save");
        save->setBackgroundColor(kit::Color{0.4, 0.2, 1, 1});
        save->setCornerRadius(26);
        save->onTap([weak = std::weak_ptr(self)] {
            if (auto screen = weak.lock()) screen->cards()->swipe(kit::SwipeDirection::right);
        });
        count();
    }
    // The same 5 stands in count(), and the card pictures run from discover_image_1 to
    // discover_image_5, so a change here has to be made in those places too.
    int numberOfCards(kit::CardStackView&) override { return 5; }
    // Indexes start at 0 but pictures and captions at 1: index 0 shows discover_image_1 and "Card
    // 1". A picture that isn't found leaves the image view empty without failing. The child names
    // are the ones the tests look up, as in "cards/0/caption".
    std::shared_ptr<kit::View> cardForIndex(kit::CardStackView&, int index) override {
        auto card = std::make_shared<kit::View>();
        auto image = std::make_shared<kit::ImageView>();
        if (auto file =
                kit::Bundle::main().pathForResource("discover_image_" + std::to_string(index + 1), "jpg"))
            image->setImageFile(file->string());
        image->setCornerRadius(16);
        auto caption = std::make_shared<kit::Label>();
        caption->setText("Card " + std::to_string(index + 1));
        card->addChild("image", image);
        card->addChild("caption", caption);
        return card;
    }
    // Logs the index and direction, such as "0 left", then refreshes the label. The card test
    // expects "4 left" after the first swipe, so the stack must already name the next card as its
    // top when it calls this.
    void didSwipeCard(kit::CardStackView&, int index, kit::SwipeDirection direction) override {
        log.push_back(std::to_string(index) + " " + kit::name(direction));
        count();
    }
    void count() {
        // With no top card left the label reads "0 left"; with card 1 on top it is 5 - 1, "4
        // left".
        auto top = cards()->topCardIndex();
        outlet<kit::Label>("countLabel")->setText(std::to_string(top ? 5 - *top : 0) + " left");
    }
    std::vector<std::string> log;
};

// Notes the chosen identifiers in the order they arrive and closes the picker itself. A result
// without an identifier is kept as an empty string, so the number of entries still matches the
// number of results.
struct PickerAnswer : kit::PhotoPickerDelegate {
    void pickerDidFinishPicking(kit::PhotoPickerViewController& picker,
                                const std::vector<kit::PhotoPickerResult>& results) override {
        for (const auto& result : results)
            chosen.push_back(result.assetIdentifier.value_or(""));
        picker.dismiss(true);
    }
    std::vector<std::string> chosen;
};

// A photo of a colour: a diagonal blend from one hue to another.
kit::Image photo(int seed) {
    auto bitmap = kit::Bitmap::black(160, 160);
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            auto* px = bitmap.pixel(x, y);
            // The modulo wraps the ramp within a byte: for seed 2 red starts at 106 and at x = 159
            // is 265 % 256 = 9. The seed shifts each channel's start, so the ten photos differ
            // from one another.
            px[0] = static_cast<std::uint8_t>((seed * 53 + x) % 256);
            px[1] = static_cast<std::uint8_t>((seed * 97 + y) % 256);
            px[2] = static_cast<std::uint8_t>((seed * 31 + x + y) % 256);
        }
    return kit::Image(std::move(bitmap));
}

class Gallery : public lumo::testing::ScreenTest {
  protected:
    void SetUp() override { shell::testing::application(); }
    // Real time passes (animations run) while the kit, the bridge and QML keep up.
    void wait(ShellHarness& shell, int ms) {
        QElapsedTimer clock;
        clock.start();
        // Each round settles the shell and then runs Qt's event loop for 10 ms, so both sides
        // advance together. The wait may overrun `ms` by part of a round; the settle after the
        // loop carries the last changes across.
        while (clock.elapsed() < ms) {
            shell.settle(1);
            QTest::qWait(10);
        }
        shell.settle();
    }
    // Until `done` holds, as frames pass; false after `ms`.
    bool waitFor(ShellHarness& shell, const std::function<bool()>& done, int ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        // The condition is tested before the clock, so a state that already holds returns at once,
        // and one reached in the last round still counts.
        while (!done()) {
            if (clock.elapsed() > ms) return false;
            shell.settle(1);
            QTest::qWait(10);
        }
        return true;
    }
    void click(ShellHarness& shell, QQuickItem* item) {
        // On a missing item this leaves only the helper; the failure is recorded and the calling
        // test goes on.
        ASSERT_TRUE(item);
        QTest::mouseClick(shell.window(), Qt::LeftButton, {}, shell.centreOf(item).toPoint());
        shell.settle();
    }
    // A finger's drag from `from` by `by`, in frames.
    void drag(ShellHarness& shell, QPointF from, QPointF by, int steps = 12) {
        // Each point is worked out from the start, not from the last one, so rounding to whole
        // pixels doesn't add up. A drag by -180, 20 in 12 steps moves 15 points left a step, and
        // the release falls on the final point. With 16 ms before each move and the release, it
        // lasts about 208 ms, slow enough for the scene to follow.
        QTest::mousePress(shell.window(), Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(shell.window(), (from + by * (double(i) / steps)).toPoint(), 16);
        QTest::mouseRelease(shell.window(), Qt::LeftButton, {}, (from + by).toPoint(), 16);
        shell.settle();
    }
    // Each model the shell made is checked for the rules every Qt model keeps, from now on.
    void checkModel(QAbstractItemModel* model) {
        ASSERT_TRUE(model);
        // Fatal mode aborts the run at the first broken rule. The tester is kept in the fixture,
        // so it goes on checking through the rest of the test body.
        testers_.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
    void shoot(ShellHarness& shell, const QString& name) {
        auto folder = qEnvironmentVariable("LUMO_SHOTS_DIR");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        EXPECT_TRUE(shell.window()->grabWindow().save(folder + "/" + name + ".png"));
    }
    QmlWarnings warnings_;
};

TEST_F(Gallery, ASheetStandsAtItsHeightAndASwipeDownDismissesIt) {
    ShellHarness shell(window, queue, {testQml});
    auto below = std::make_shared<CardScreen>();
    show(below);
    auto sheet = std::make_shared<PlainScreen>();
    sheet->sheetPresentation = kit::SheetPresentation{{kit::SheetDetent::custom(341)}, true, 24};
    below->present(sheet, true);
    // Risen: its content stands 341 points above the bottom.
    EXPECT_TRUE(waitFor(shell, [&] {
        // The sheet's top edge should come to rest at 844 - 341 = 503, with the title 60 points
        // below it at 563. The position is polled because the sheet is still moving after present
        // returns.
        auto* title = shell.item("titleLabel");
        return title && std::abs(title->mapToScene({0, 0}).y() - (844 - 341 + 60)) < 0.5;
    })) << "the sheet is not 341 points high";
    shoot(shell, "sheet");

    // Dragged down from its top edge past a quarter of its height.
    drag(shell, {195, 844 - 341 + 12}, {0, 200});
    // The drag went 200 points, well over a quarter of 341, which is about 85. Afterwards the kit
    // must have dropped the presented controller and the window must have lost the sheet's title.
    wait(shell, 100);
    EXPECT_FALSE(below->presentedViewController()) << "the swipe did not dismiss the sheet";
    EXPECT_FALSE(shell.item("titleLabel"));
    EXPECT_TRUE(warnings_.take().isEmpty());
}

TEST_F(Gallery, AlertAndActionSheetButtonsRunTheirActions) {
    ShellHarness shell(window, queue, {testQml});
    auto below = std::make_shared<CardScreen>();
    show(below);
    // Declared before the alert and the sheet, whose actions hold it by reference. It isn't
    // cleared between them, so the last check sees both taps in order.
    std::vector<std::string> taps;
    auto alert = std::make_shared<kit::AlertController>(
        "Error", "Error while processing photo. Please try again", kit::AlertStyle::alert);
    alert->addAction(
        {"Cancel", kit::AlertActionStyle::cancel, [&](const auto&) { taps.push_back("Cancel"); }});
    alert->addAction({"Try Again", kit::AlertActionStyle::defaultStyle,
                      [&](const auto&) { taps.push_back("Try Again"); }});
    below->present(alert, true);
    wait(shell, 100);
    shoot(shell, "alert");
    click(shell, shell.item("alert/Try Again"));
    EXPECT_EQ(taps, std::vector<std::string>{"Try Again"});
    EXPECT_FALSE(below->presentedViewController());

    auto sheet = std::make_shared<kit::AlertController>("", "", kit::AlertStyle::actionSheet);
    sheet->addAction(
        {"Delete", kit::AlertActionStyle::destructive, [&](const auto&) { taps.push_back("Delete"); }});
    sheet->addAction(
        {"Cancel", kit::AlertActionStyle::cancel, [&](const auto&) { taps.push_back("Cancel"); }});
    below->present(sheet, true);
    wait(shell, 100);
    // Action sheet buttons are found under the same "alert/" prefix as those of an alert.
    ASSERT_TRUE(shell.item("alert/Delete"));
    shoot(shell, "action-sheet");
    // A touch on the dimmed window above it is its cancel button.
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, QPoint(195, 100));
    shell.settle();
    // The touch outside must run the Cancel action, not merely close the sheet, and Delete must
    // not have run.
    EXPECT_EQ(taps, (std::vector<std::string>{"Try Again", "Cancel"}));
    EXPECT_FALSE(below->presentedViewController());
    EXPECT_TRUE(warnings_.take().isEmpty());
}

TEST_F(Gallery, TheTopCardFollowsTheFingerAndButtonsFlingCardsAway) {
    ShellHarness shell(window, queue, {testQml});
    auto screen = std::make_shared<CardScreen>();
    show(screen);
    wait(shell, 200);
    ASSERT_TRUE(shell.item("cards/0/caption"));
    checkModel(shell.item("cards")->property("cardModel").value<QAbstractItemModel*>());
    shoot(shell, "cards");

    // A drag of a third of the window to the left takes the top card with it.
    drag(shell, shell.centreOf(shell.item("cards")), {-180, 20});
    wait(shell, 400);
    EXPECT_EQ(screen->log, std::vector<std::string>{"0 left"});
    EXPECT_EQ(shell.item("countLabel")->property("text").toString(), "4 left");
    EXPECT_FALSE(shell.item("cards/0")) << "the card that left is still shown";

    // A short drag springs back.
    drag(shell, shell.centreOf(shell.item("cards")), {40, 0});
    // 40 points is too short to fling the card, so the log must still hold just the first swipe.
    wait(shell, 300);
    EXPECT_EQ(screen->log.size(), 1u);

    // The screen's own swipe: the card flies off, then goes.
    click(shell, shell.item("saveButton"));
    // Checked right after the click, before the flight has had time to end: the swipe is reported
    // when it starts, while the card's item may stay until the wait below is over.
    EXPECT_EQ(screen->log, (std::vector<std::string>{"0 left", "1 right"}));
    wait(shell, 500);
    EXPECT_FALSE(shell.item("cards/1"));
    ASSERT_TRUE(shell.item("cards/2"));
    EXPECT_TRUE(warnings_.take().isEmpty());
}

TEST_F(Gallery, ThePickerChoosesInTheOrderTouchedAndAnswersWithTheChoice) {
    for (int i = 0; i < 10; ++i)
        photos->add("asset-" + std::to_string(i), photo(i));
    ShellHarness shell(window, queue, {testQml});
    auto below = std::make_shared<CardScreen>();
    show(below);
    auto answer = std::make_shared<PickerAnswer>();
    auto picker =
        std::make_shared<kit::PhotoPickerViewController>(kit::PhotoPickerConfiguration{3, true, {}});
    // The test keeps its own pointer to the answer, so the choice can be read after the picker has
    // gone.
    picker->delegate = answer;
    below->present(picker, true);
    wait(shell, 450);

    click(shell, shell.item("collectionView/2"));
    click(shell, shell.item("collectionView/0"));
    // The badge shows the order of touching, not the place in the grid: item 2 was touched first
    // and gets 1, item 0 gets 2.
    EXPECT_EQ(shell.item("collectionView/2/orderLabel")->property("text").toString(), "1");
    EXPECT_EQ(shell.item("collectionView/0/orderLabel")->property("text").toString(), "2");
    EXPECT_EQ(shell.item("countLabel")->property("text").toString(), "2 of 3 selected");
    shoot(shell, "picker");

    click(shell, shell.item("addButton"));
    wait(shell, 100);
    // The result keeps the touch order too, so asset-2 comes before asset-0. The picker is gone
    // because PickerAnswer dismissed it.
    EXPECT_EQ(answer->chosen, (std::vector<std::string>{"asset-2", "asset-0"}));
    EXPECT_FALSE(below->presentedViewController());
    EXPECT_TRUE(warnings_.take().isEmpty());
}

} // namespace
