/*
 * Follows screens, alerts, tabs, lists, text fields and buttons through typical use and checks
 * which callbacks run and what is on show afterwards. Tests with a window go through a fixture
 * that sets up a manual queue first. Presentations and transitions finish as that queue runs, so
 * such tests act, drain the queue and then check. The field, button and registry tests need
 * neither window nor queue and call the objects directly.
 */
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Kit/UI/TabBarController.h"
#include "Kit/UI/TextView.h"
#include "Kit/UI/Window.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Records loading as well as appearance in a log owned by the fixture. It does not override
// viewWillDisappear, so that step is missing from the expected lists even where a screen leaves.
struct RecordingScreen : ViewController {
    explicit RecordingScreen(std::vector<std::string>* log, std::string name)
        : ViewController(name), log(log), name(name) {}
    void viewDidLoad() override { log->push_back(name + ".load"); }
    void viewWillAppear(bool) override { log->push_back(name + ".willAppear"); }
    void viewDidAppear(bool) override { log->push_back(name + ".didAppear"); }
    void viewDidDisappear(bool) override { log->push_back(name + ".didDisappear"); }
    std::vector<std::string>* log;
    std::string name;
};

// Provides the queue, the key window and the log. The key window is shared by the process, so it
// is cleared after each test to keep one test's screens from reaching the next.
class UITest : public ::testing::Test {
  protected:
    void SetUp() override {
        queue = ManualMainQueue::install();
        window = std::make_shared<Window>();
        Window::setKey(window);
    }
    void TearDown() override { Window::setKey(nullptr); }
    std::shared_ptr<ManualMainQueue> queue;
    std::shared_ptr<Window> window;
    std::vector<std::string> log;
};

} // namespace

TEST_F(UITest, NavigationStackRunsLifecycleAndKnowsWhatIsOnScreen) {
    auto root = std::make_shared<RecordingScreen>(&log, "root");
    auto nav = NavigationController::withRoot(root);
    window->setRootViewController(nav);
    // Lets the root finish appearing, so that the cleared log below starts with the push.
    queue->runUntilIdle();
    EXPECT_TRUE(root->isViewInWindow());

    auto next = std::make_shared<RecordingScreen>(&log, "next");
    log.clear();
    nav->pushViewController(next, true);
    queue->runUntilIdle();
    // The pushed screen loads its view because of the push, not when it is created, so "next.load"
    // is in the log after the clear. The old screen has gone before the new one reports that it
    // has appeared.
    EXPECT_EQ(log, (std::vector<std::string>{"next.load", "next.willAppear", "root.didDisappear",
                                             "next.didAppear"}));
    EXPECT_EQ(next->navigationController(), nav);
    EXPECT_FALSE(root->isViewInWindow());
    EXPECT_TRUE(next->isViewInWindow());

    nav->setInteractivePopGestureEnabled(false);
    // With the gesture turned off the swipe must do nothing; turned on again, the same call pops
    // the screen, which then no longer knows a navigation controller.
    nav->swipeBack();
    EXPECT_EQ(nav->topViewController(), next);
    nav->setInteractivePopGestureEnabled(true);
    nav->swipeBack();
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(next->navigationController(), nullptr);

    // A push during a transition is refused, so the time of one transition has to pass after the
    // swipe before more screens are pushed.
    queue->advance(NavigationController::transitionDuration);
    nav->pushViewController(std::make_shared<ViewController>("a"), false);
    nav->pushViewController(std::make_shared<ViewController>("b"), false);
    // Pops two screens at once; the stack's list is already down to the root without running the
    // queue.
    nav->popToRootViewController(true);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(UITest, PresentationCompletesOnTheNextTurnAndSheetSwipeCallsNothing) {
    auto root = std::make_shared<RecordingScreen>(&log, "root");
    window->setRootViewController(root);
    auto sheet = std::make_shared<RecordingScreen>(&log, "sheet");
    sheet->sheetPresentation = SheetPresentation{{SheetDetent::custom(320)}, true, 20};
    bool presented = false;
    // The completion must not run inside present. It waits for the queue, which is why the flag is
    // still false on the next line.
    root->present(sheet, true, [&] { presented = true; });
    EXPECT_FALSE(presented);
    queue->runUntilIdle();
    EXPECT_TRUE(presented);
    EXPECT_TRUE(sheet->isViewInWindow());
    EXPECT_EQ(window->topViewController(), sheet);

    sheet->dismissBySwipe();
    queue->runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(window->topViewController(), root);

    // A sheet that is modal in presentation ignores the swipe; dismiss runs its completion.
    auto modal = std::make_shared<ViewController>("modal");
    modal->isModalInPresentation = true;
    root->present(modal, false);
    // Checked straight away, with no queue run: the swipe is turned down and the sheet stays
    // presented. An explicit dismiss still works on it, and it is called on the sheet itself
    // rather than on the screen that presented it.
    modal->dismissBySwipe();
    EXPECT_EQ(root->presentedViewController(), modal);
    bool dismissed = false;
    modal->dismiss(true, [&] { dismissed = true; });
    queue->runUntilIdle();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(UITest, AlertTapClosesItAndCallsTheHandlerOfThatButton) {
    auto root = std::make_shared<ViewController>("root");
    window->setRootViewController(root);
    auto alert = std::make_shared<AlertController>("Title", "Message", AlertStyle::alert);
    std::string tapped;
    // Both buttons get the same handler, so the title passed to it is what shows which one was
    // tapped. The handler fills a local variable that outlives the alert's use of it in this test.
    for (auto title : {"OK", "Cancel"})
        alert->addAction(
            {title, AlertActionStyle::defaultStyle, [&](const AlertAction& a) { tapped = a.title; }});
    root->present(alert, true);
    queue->runUntilIdle();
    EXPECT_TRUE(alert->tapActionTitled("Cancel"));
    // The checks on the handler and on the closed alert wait for this run, since closing may
    // finish on the queue.
    queue->runUntilIdle();
    EXPECT_EQ(tapped, "Cancel");
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(UITest, TabBarShowsOnlyTheSelectedTab) {
    auto tabs = std::make_shared<TabBarController>();
    auto first = std::make_shared<ViewController>("first");
    auto second = std::make_shared<ViewController>("second");
    window->setRootViewController(tabs);
    // The tabs are set while the bar is already in the window, and the first one is shown without
    // a tap.
    tabs->setViewControllers({first, second});
    EXPECT_TRUE(first->isViewInWindow());
    tabs->tapTab(1);
    EXPECT_FALSE(first->isViewInWindow());
    EXPECT_TRUE(second->isViewInWindow());
    EXPECT_EQ(second->tabBarController(), tabs);
}

namespace {
// Keeps its text as a property, so the test can read it back through properties() without any
// child view.
struct Cell : ReusableCell {
    int reuses = 0;
    void prepareForReuse() override { ++reuses; }
    void setText(const std::string& text) { set("text", text); }
};
// Leaves the number of sections to the base class and records selected positions, so a refused
// selection shows up as a missing entry.
struct Source : CollectionViewDataSource, CollectionViewDelegate {
    int count = 3;
    std::vector<IndexPath> selected;
    int numberOfItems(CollectionView&, int) override { return count; }
    std::shared_ptr<ReusableCell> cellForItem(CollectionView& view, IndexPath indexPath) override {
        auto cell = view.dequeue<Cell>("Cell", indexPath);
        cell->setText(std::to_string(indexPath.item));
        return cell;
    }
    void didSelectItem(CollectionView&, IndexPath indexPath) override { selected.push_back(indexPath); }
};
} // namespace

TEST_F(UITest, CollectionReusesCellsAfterReloadAndSelectsOnlyRealItems) {
    auto view = std::make_shared<CollectionView>();
    auto source = std::make_shared<Source>();
    view->setDataSource(source);
    view->setDelegate(source);
    view->registerCell("Cell", [] { return std::make_shared<Cell>(); });
    for (int item = 0; item < 3; ++item)
        ASSERT_NE(view->cellForItem({0, item}), nullptr);
    EXPECT_EQ(view->cellForItem({0, 2})->properties()["text"], "2");
    // With three items the last is 2, so asking for item 3 gives no cell instead of calling the
    // source.
    EXPECT_EQ(view->cellForItem({0, 3}), nullptr);
    auto firstCell = std::dynamic_pointer_cast<Cell>(view->cellForItem({0, 0}));

    source->count = 2;
    // The reload puts the shown cells aside for reuse and empties the visible set, so the next
    // requests can be served from cells already made.
    view->reloadData();
    EXPECT_TRUE(view->indexPathsForVisibleItems().empty());
    (void)view->cellForItem({0, 0});
    // The sum avoids fixing which old cell is given to which item: a reuse counts whether it
    // happened to the first cell or to the one now at item 1.
    EXPECT_GT(firstCell->reuses + std::dynamic_pointer_cast<Cell>(view->cellForItem({0, 1}))->reuses, 0);

    view->selectItem({0, 1});
    // After the count dropped to 2, item 5 lies past the end, so the delegate hears of item 1
    // alone.
    view->selectItem({0, 5});
    EXPECT_EQ(source->selected, (std::vector<IndexPath>{{0, 1}}));
}

namespace {
// Accepts at most five bytes of text, which lets one test cover both an allowed and a refused
// change.
struct Editing : TextViewDelegate {
    std::vector<std::string> events;
    void textViewDidBeginEditing(TextView&) override { events.push_back("begin"); }
    bool textViewShouldChangeText(TextView&, const std::string& text) override { return text.size() <= 5; }
    void textViewDidChange(TextView& view) override { events.push_back("change:" + view.text()); }
    void textViewDidEndEditing(TextView&) override { events.push_back("end"); }
};
} // namespace

TEST(TextView, TypingCallsTheEditingCallbacksAndRespectsRefusals) {
    TextView field;
    auto delegate = std::make_shared<Editing>();
    field.setDelegate(delegate);
    // Typing starts the editing by itself, so "begin" comes before the change. "hello" has exactly
    // five bytes and passes; "hello world" has eleven and is refused, which leaves the old text
    // and reports no change.
    field.userChangedText("hello");
    field.userChangedText("hello world");
    field.endEditing();
    EXPECT_EQ(field.text(), "hello");
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"begin", "change:hello", "end"}));
}

TEST(Button, HiddenOrDisabledButtonIgnoresTaps) {
    Button button;
    int taps = 0;
    button.onTap([&] { ++taps; });
    button.tap();
    button.setEnabled(false);
    button.tap();
    // Enabled again before hiding, so the third tap is stopped by the hidden state alone.
    button.setEnabled(true);
    button.setHidden(true);
    button.tap();
    EXPECT_EQ(taps, 1);
}

namespace {
struct Special : ViewController {
    Special() : ViewController("Special") {}
};
} // namespace

// A screen is found by layout and scene together; a known layout with another scene gives null.
// Asking for the wrong class ends the process instead, so that call is made in a death test, which
// runs it in a child process.
TEST(ScreenRegistry, MakesScreensByLayoutAndScene) {
    ScreenRegistry registry;
    registry.registerScreen("Special", "SpecialViewController", [] { return std::make_shared<Special>(); });
    EXPECT_NE(registry.instantiate<Special>("Special", "SpecialViewController"), nullptr);
    EXPECT_EQ(registry.instantiate("Special", "Other"), nullptr);
    EXPECT_DEATH((void)registry.instantiate<NavigationController>("Special", "SpecialViewController"), "");
}
