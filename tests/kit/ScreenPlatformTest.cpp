/*
 * Exercises the screen classes together, without drawing, by calling what a user's touch would
 * call and then reading back state and recorded events. The fixture installs a manual queue and a
 * key window, so transitions, timers and delayed calls progress when a test advances or drains the
 * queue. Small data sources, delegates and screens defined here write down the callbacks they get,
 * and the tests compare those lists in order. Notification observers, timers and the photo library
 * are shared by the whole process, so tests compare against starting counts or put the shared
 * object back.
 */
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Testing/FakePhotoLibrary.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CardStackView.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/PhotoPickerViewController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Kit/UI/TabBarController.h"
#include "Kit/UI/TextView.h"
#include "Kit/UI/Window.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Gives each test a fresh queue and key window. The queue is installed before the window exists,
// so work that the window or its screens schedule lands on the manual clock.
class ScreenPlatform : public ::testing::Test {
  protected:
    void SetUp() override {
        queue = ManualMainQueue::install();
        window = std::make_shared<Window>();
        Window::setKey(window);
    }
    // The order matters. Dropping the root screen can call back into screens and queue more work,
    // so the queue is drained while the window is still key and the log still exists.
    void TearDown() override {
        window->setRootViewController(nullptr);
        queue->runUntilIdle();
        Window::setKey(nullptr);
    }
    std::shared_ptr<ManualMainQueue> queue;
    std::shared_ptr<Window> window;
    std::vector<std::string> log; // outlives the screens that write to it
};

// A cell with two named parts. Adding them as children puts them in the cell's tree, so changes to
// them and a search for the editing field can pass through the cell. The counter shows how often
// the cell was handed out again.
struct Row : ReusableCell {
    Row() : label(std::make_shared<Label>()), field(std::make_shared<TextView>()) {
        addChild("label", label);
        addChild("field", field);
    }
    std::shared_ptr<Label> label;
    std::shared_ptr<TextView> field;
    int reuses = 0;
    void prepareForReuse() override { ++reuses; }
};

// Serves as data source and delegate at once. The item count is the same for each section, and
// tests change the public numbers to reshape the list. Selection callbacks are recorded by item
// number alone, without the section.
struct Rows : CollectionViewDataSource, CollectionViewDelegate {
    int sections = 1;
    int count = 5;
    std::vector<std::string> events;
    int numberOfSections(CollectionView&) override { return sections; }
    int numberOfItems(CollectionView&, int) override { return count; }
    // The text is rewritten on each request because a dequeued cell may still carry another item's
    // text. Section 0, item 3 becomes "0.3".
    std::shared_ptr<ReusableCell> cellForItem(CollectionView& view, IndexPath indexPath) override {
        auto row = view.dequeue<Row>("Row", indexPath);
        row->label->setText(std::to_string(indexPath.section) + "." + std::to_string(indexPath.item));
        return row;
    }
    void didSelectItem(CollectionView&, IndexPath indexPath) override {
        events.push_back("select " + std::to_string(indexPath.item));
    }
    void didDeselectItem(CollectionView&, IndexPath indexPath) override {
        events.push_back("deselect " + std::to_string(indexPath.item));
    }
    // Section 1 alone has a height; 0 for the others means that the list shows no header there.
    double heightForHeader(CollectionView&, int section) override { return section == 1 ? 30 : 0; }
    std::shared_ptr<View> viewForHeader(CollectionView&, int) override {
        auto bar = std::make_shared<View>();
        bar->addChild("title", std::make_shared<Label>());
        return bar;
    }
};

// The cell maker must be registered under "Row", the same identifier that Rows dequeues with,
// before the list is asked for a cell.
std::shared_ptr<CollectionView> listOf(const std::shared_ptr<Rows>& rows) {
    auto list = std::make_shared<CollectionView>();
    list->registerCell("Row", [] { return std::make_shared<Row>(); });
    list->setDataSource(rows);
    list->setDelegate(rows);
    return list;
}

// Writes its appearance callbacks to a log shared by several screens, so the order between screens
// can be checked. It keeps a plain pointer, so the log must outlive it. The base class is
// initialised from name before the member moves from it; bases come first whatever the list says.
struct Recorder : ViewController {
    Recorder(std::vector<std::string>* log, std::string name)
        : ViewController(name), log(log), name(std::move(name)) {}
    void viewWillAppear(bool) override { log->push_back(name + " will appear"); }
    void viewDidAppear(bool) override { log->push_back(name + " did appear"); }
    void viewWillDisappear(bool) override { log->push_back(name + " will disappear"); }
    void viewDidDisappear(bool) override { log->push_back(name + " did disappear"); }
    std::vector<std::string>* log;
    std::string name;
};

} // namespace

TEST_F(ScreenPlatform, AChangeStampsTheViewAndEveryParentButAnUnchangedValueDoesNot) {
    auto screen = std::make_shared<ViewController>("Screen");
    auto title = screen->outlet<Label>("title");
    auto list = screen->outlet<CollectionView>("list");
    auto rows = std::make_shared<Rows>();
    list->registerCell("Row", [] { return std::make_shared<Row>(); });
    list->setDataSource(rows);
    auto& root = screen->view();

    auto before = root.treeRevision();
    title->setText("Hello");
    EXPECT_GT(root.treeRevision(), before);
    // The newest change in a tree decides the tree's revision, so right after the edit the title's
    // own revision equals that of the root.
    EXPECT_EQ(title->revision(), root.treeRevision());
    auto listBefore = list->treeRevision();

    before = root.treeRevision();
    title->setText("Hello");
    EXPECT_EQ(root.treeRevision(), before) << "setting the same text is no change";

    // A cell's part belongs to the list's tree once the list shows the cell.
    auto row = std::dynamic_pointer_cast<Row>(list->cellForItem({0, 1}));
    ASSERT_NE(row, nullptr);
    row->label->setText("changed");
    EXPECT_GT(list->treeRevision(), listBefore);
    EXPECT_EQ(root.treeRevision(), row->label->revision());
    // Revisions can be compared between views: the title was changed earlier than the cell's
    // label, so its number is lower than the root's, which now comes from that label.
    EXPECT_LT(title->revision(), root.treeRevision());
}

TEST_F(ScreenPlatform, ListsSelectRouteHeadersAndReuseCellsTheWindowStopsShowing) {
    auto rows = std::make_shared<Rows>();
    rows->sections = 2;
    auto list = listOf(rows);

    auto first = std::dynamic_pointer_cast<Row>(list->cellForItem({0, 0}));
    // Ending display takes the cell out of the visible set and makes it available again. The next
    // request, for item 3, then gets the same object after one prepareForReuse call, with its text
    // set anew.
    list->endDisplaying({0, 0});
    EXPECT_EQ(list->visibleCell({0, 0}), nullptr);
    auto again = std::dynamic_pointer_cast<Row>(list->cellForItem({0, 3}));
    EXPECT_EQ(again, first) << "a cell the window stopped showing is reused";
    EXPECT_EQ(again->reuses, 1);
    EXPECT_EQ(again->label->text(), "0.3");

    // Section 0 reports height 0 and so has no header. Section 1 gives a pair of the header view
    // and its height, 30.
    EXPECT_FALSE(list->header(0));
    auto header = list->header(1);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->second, 30);

    // Single selection: a second pick drops the first; the shown cell is marked.
    list->selectItem({0, 3});
    // The old pick is reported as dropped before the new one is reported as selected, hence
    // "deselect 3" ahead of "select 4".
    list->selectItem({0, 4});
    EXPECT_EQ(rows->events, (std::vector<std::string>{"select 3", "deselect 3", "select 4"}));
    EXPECT_FALSE(again->isSelected());
    EXPECT_TRUE(list->cellForItem({0, 4})->isSelected());
    // A programmatic selection tells nobody; a reload clears the selection.
    list->selectItemProgrammatically({0, 2}, false);
    EXPECT_EQ(rows->events.size(), 3u);
    EXPECT_EQ(list->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 2}}));
    auto revision = list->dataRevision();
    list->reloadData();
    EXPECT_GT(list->dataRevision(), revision);
    EXPECT_TRUE(list->indexPathsForSelectedItems().empty());
    EXPECT_TRUE(list->indexPathsForVisibleItems().empty());
    // There are five items, 0 to 4, so item 9 is ignored and the event count stays at 3.
    list->selectItem({0, 9});
    EXPECT_EQ(rows->events.size(), 3u) << "an item past the end is not selectable";
}

TEST_F(ScreenPlatform, EndEditingClosesTheKeyboardOfFieldsInCellsToo) {
    auto screen = std::make_shared<ViewController>("Screen");
    auto note = screen->outlet<TextView>("note");
    auto rows = std::make_shared<Rows>();
    auto list = screen->outlet<CollectionView>("list");
    list->registerCell("Row", [] { return std::make_shared<Row>(); });
    list->setDataSource(rows);
    window->setRootViewController(screen);
    auto row = std::dynamic_pointer_cast<Row>(list->cellForItem({0, 2}));
    // Typing makes the field first responder by itself. Starting to edit the note does not end
    // that, so two fields are being edited when endEditing is called, one of them inside a cell.
    // Both must close, and the typed text must stay.
    row->field->userChangedText("typed");
    note->beginEditing();
    ASSERT_TRUE(row->field->isFirstResponder());
    screen->endEditing();
    EXPECT_FALSE(row->field->isFirstResponder());
    EXPECT_FALSE(note->isFirstResponder());
    EXPECT_EQ(row->field->text(), "typed");
}

namespace {
// Makes labelled cards and records swipes. Each entry includes the top index as read inside the
// callback, which shows that the stack has already moved on by then; -1 stands for no card left.
struct Cards : CardStackDataSource, CardStackDelegate {
    int count = 3;
    std::vector<std::string> events;
    int numberOfCards(CardStackView&) override { return count; }
    std::shared_ptr<View> cardForIndex(CardStackView&, int index) override {
        auto card = std::make_shared<Label>();
        card->setText("card " + std::to_string(index));
        return card;
    }
    void didSwipeCard(CardStackView& stack, int index, SwipeDirection direction) override {
        events.push_back(std::to_string(index) + " " + name(direction) + " top " +
                         std::to_string(stack.topCardIndex().value_or(-1)));
    }
    void didRunOutOfCards(CardStackView&) override { events.push_back("out"); }
};
} // namespace

TEST_F(ScreenPlatform, ACardStackSwipesTopFirstAndSaysWhenItRunsOut) {
    auto stack = std::make_shared<CardStackView>();
    auto cards = std::make_shared<Cards>();
    stack->setDataSource(cards);
    stack->setDelegate(cards);
    stack->reloadData();
    EXPECT_EQ(stack->topCardIndex(), 0);
    EXPECT_EQ(stack->visibleCards().size(), 3u);

    stack->swipe(SwipeDirection::right);
    stack->swipe(SwipeDirection::left);
    EXPECT_EQ(stack->visibleCards().size(), 1u);
    EXPECT_EQ(stack->visibleCards().front().first, 2);
    stack->swipe(SwipeDirection::left);
    // The stack is empty after three swipes, so this one adds no event and does not repeat "out".
    // The last swipe direction also stays "left" below, although this call asked for right.
    stack->swipe(SwipeDirection::right); // nothing left to swipe
    EXPECT_EQ(cards->events,
              (std::vector<std::string>{"0 right top 1", "1 left top 2", "2 left top -1", "out"}));
    EXPECT_FALSE(stack->topCardIndex());
    EXPECT_EQ(stack->properties()["topIndex"], -1);
    EXPECT_EQ(stack->properties()["lastSwipe"]["direction"], "left");
}

TEST_F(ScreenPlatform, AppearanceReachesTheScreenInsideATabInsideAStackOncePerChange) {
    auto home = std::make_shared<Recorder>(&log, "home");
    auto other = std::make_shared<Recorder>(&log, "other");
    auto tabs = std::make_shared<TabBarController>();
    // Index 1 selects the stack holding home. The other tab is never on show during the push, so
    // its screen must not appear in the first log.
    tabs->setViewControllers({NavigationController::withRoot(other), NavigationController::withRoot(home)},
                             1);
    auto launch = std::make_shared<Recorder>(&log, "launch");
    auto outer = NavigationController::withRoot(launch);
    EXPECT_TRUE(log.empty()) << "a stack that is not on show tells its screens nothing";

    window->setRootViewController(outer);
    // Drops the launch screen's own appearance entries, so that the log holds the push alone.
    log.clear();
    outer->pushViewController(tabs, true);
    queue->runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"launch will disappear", "home will appear",
                                             "launch did disappear", "home did appear"}));
    log.clear();
    // Switching tabs needs no queue run: the four callbacks have arrived when tapTab returns.
    tabs->tapTab(0);
    EXPECT_EQ(log, (std::vector<std::string>{"home will disappear", "other will appear", "home did disappear",
                                             "other did appear"}));
}

TEST_F(ScreenPlatform, ASecondPushWhileTheFirstComesInIsRefused) {
    auto stack = NavigationController::withRoot(std::make_shared<ViewController>("Root"));
    window->setRootViewController(stack);
    EXPECT_TRUE(stack->pushViewController(std::make_shared<ViewController>("A"), true));
    EXPECT_FALSE(stack->pushViewController(std::make_shared<ViewController>("B"), true));
    // Stops 0.01 short of the end of the transition, where a push must still be refused. The next
    // 0.01 completes it and the same push succeeds. Refused screens are not kept for later, so the
    // stack ends with three: the root, A and the last B.
    queue->advance(NavigationController::transitionDuration - 0.01);
    EXPECT_FALSE(stack->pushViewController(std::make_shared<ViewController>("B"), true));
    queue->advance(0.01);
    EXPECT_TRUE(stack->pushViewController(std::make_shared<ViewController>("B"), true));
    EXPECT_EQ(stack->viewControllers().size(), 3u);
}

TEST_F(ScreenPlatform, SubscriptionsEndWithTheirHandles) {
    auto& center = NotificationCenter::defaultCenter();
    // The counts cover the whole process and may not start at zero, so the checks below measure
    // differences from these values.
    auto observers = center.observerCount();
    auto timers = Timer::activeCount();
    auto delayed = pendingDelayedCalls();
    // The counters sit outside the inner block because the callbacks refer to them and the test
    // reads them after the bag is gone.
    int heard = 0, ticks = 0, calls = 0;
    {
        SubscriptionBag bag;
        bag +=
            center.observe(applicationWillEnterForegroundNotification, [&](const Notification&) { ++heard; });
        bag += Timer::start(60, true, [&] { ++ticks; });
        bag += afterDelay(5, [&] { ++calls; });
        EXPECT_EQ(center.observerCount(), observers + 1);
        EXPECT_EQ(Timer::activeCount(), timers + 1);
        EXPECT_EQ(pendingDelayedCalls(), delayed + 1);
        center.post(applicationWillEnterForegroundNotification);
        // Within these 60 seconds the delayed call runs at 5 and the timer fires for the first
        // time at 60, so each has happened once.
        queue->advance(60);
        EXPECT_EQ(pendingDelayedCalls(), delayed) << "a call that ran is no longer pending";
    }
    center.post(applicationWillEnterForegroundNotification);
    // Two more timer intervals pass, but leaving the block destroyed the bag and ended its
    // subscriptions. The three counters therefore stay at 1, and the observer and timer counts
    // return to where they began.
    queue->advance(120);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount(), observers);
    EXPECT_EQ(Timer::activeCount(), timers);

    // The handle is held in a variable because letting go of it would end the delayed call as
    // well; here cancel has to do that before the call is due at 1.
    auto cancelled = afterDelay(1, [&] { ++calls; });
    cancelled.cancel();
    queue->advance(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pendingDelayedCalls(), delayed);
}

namespace {
struct Tapped : ViewController {
    Tapped() : ViewController("Tapped") {}
    void tapped() { ++taps; }
    int taps = 0;
};
} // namespace

TEST_F(ScreenPlatform, AWeakActionNeitherKeepsItsScreenAliveNorCallsItAfterward) {
    auto button = std::make_shared<Button>();
    std::weak_ptr<Tapped> gone;
    {
        auto screen = std::make_shared<Tapped>();
        // The local variable is the one strong owner of the screen. If the button's action held
        // another, the weak pointer would not expire at the end of the block.
        button->onTap(weakAction(*screen, &Tapped::tapped));
        button->tap();
        EXPECT_EQ(screen->taps, 1);
        gone = screen;
    }
    EXPECT_TRUE(gone.expired());
    button->tap(); // nothing to call, nothing to crash

    // Taps on plain views, and a menu as the button's primary action.
    auto label = std::make_shared<Label>();
    int labelTaps = 0;
    label->addTapGesture([&] { ++labelTaps; }, false);
    label->tap();
    EXPECT_EQ(labelTaps, 1);
    int chosen = -1, primary = 0;
    button->onTap([&] { ++primary; });
    // Once a menu is set, a tap no longer runs the primary handler. Choosing index 1 runs the
    // second entry's handler, which sets chosen to 1.
    button->setMenu(
        {"", {{"Save", "", false, [&] { chosen = 0; }}, {"Delete", "", true, [&] { chosen = 1; }}}});
    button->tap();
    EXPECT_EQ(primary, 0) << "the tap opens the menu";
    button->chooseMenuAction(1);
    EXPECT_EQ(chosen, 1);
}

namespace {
// Adds one list of identifiers per callback, so an answer given twice would show as two lists. A
// result without an identifier is recorded as "?".
struct PickerDelegate : PhotoPickerDelegate {
    std::vector<std::vector<std::string>> answers;
    void pickerDidFinishPicking(PhotoPickerViewController&,
                                const std::vector<PhotoPickerResult>& results) override {
        std::vector<std::string> ids;
        for (const auto& result : results)
            ids.push_back(result.assetIdentifier.value_or("?"));
        answers.push_back(ids);
    }
};
} // namespace

TEST_F(ScreenPlatform, ThePhotoPickerStartsFromTheSelectionKeepsTheLimitAndAnswersOnce) {
    auto library = std::make_shared<FakePhotoLibrary>();
    for (auto id : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        library->add(id, Image(Bitmap::black(8, 8)));
    // The picker is not handed a library, so the fake one has to be the shared one before the
    // picker is made. The test clears it at the end so that later tests do not find these photos.
    PhotoLibrary::setShared(library);
    // The limit is 2, and the preselection names one photo in the library and one that is not
    // there. With the second dropped, one place remains free.
    auto picker =
        std::make_shared<PhotoPickerViewController>(PhotoPickerConfiguration{2, true, {"c.jpg", "gone.jpg"}});
    auto delegate = std::make_shared<PickerDelegate>();
    picker->delegate = delegate;
    picker->loadViewIfNeeded();
    EXPECT_EQ(picker->chosen(), (std::vector<std::string>{"c.jpg"}))
        << "a preselected photo no longer there is dropped";
    EXPECT_EQ(picker->countLabel()->text(), "1 of 2 selected");
    auto grid = picker->collectionView();
    EXPECT_EQ(grid->numberOfItems(0), 4);
    // Item 2 is c.jpg, the third photo added. Its label reads "1" because it was picked first, not
    // because of its place in the grid.
    EXPECT_EQ(std::dynamic_pointer_cast<PhotoPickerCell>(grid->cellForItem({0, 2}))->orderLabel->text(), "1");
    EXPECT_EQ(std::dynamic_pointer_cast<PhotoPickerCell>(grid->cellForItem({0, 0}))->image->sourceKind(),
              "bitmap");

    grid->selectItem({0, 0});
    grid->selectItem({0, 1}); // past the limit of 2
    // The chosen list follows the order of picking: c.jpg came with the configuration and a.jpg
    // was tapped later, though a.jpg comes first in the library.
    EXPECT_EQ(picker->chosen(), (std::vector<std::string>{"c.jpg", "a.jpg"}));
    picker->addButton()->tap();
    // The first tap on add gives the answer. Neither the second tap nor cancel may give another,
    // so the delegate ends with a single list.
    picker->addButton()->tap();
    picker->cancelButton()->tap();
    EXPECT_EQ(delegate->answers, (std::vector<std::vector<std::string>>{{"c.jpg", "a.jpg"}}));
    PhotoLibrary::setShared(nullptr);
}

// The name comes from the class, the second field, not from the first: "SendFeedback" yields
// "MorrowFeedback". The ending is removed when it is exactly "ViewController", so
// "MainTabbarController" stays whole.
TEST(ScreenName, TheShellLayoutIsTheClassNameWithoutViewController) {
    EXPECT_EQ((ScreenName{"Result", "ResultViewController"}.shellLayout()), "Result");
    EXPECT_EQ((ScreenName{"SendFeedback", "MorrowFeedbackViewController"}.shellLayout()), "MorrowFeedback");
    EXPECT_EQ((ScreenName{"Main", "MainTabbarController"}.shellLayout()), "MainTabbarController");
}
