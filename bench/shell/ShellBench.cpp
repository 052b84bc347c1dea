// What the bridge costs: a change on a screen holding two strips of 1,000 items (against
// re-exporting every outlet and cell as the earlier bridge did on each change), a keystroke until
// the frame that shows it, and memory over 1,000 pushes and pops. Offscreen, software rendering.

#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Foundation/Bundle.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/TextView.h"
#include "Kit/UI/Window.h"
#include "Shell/KitValue.h"
#include "tests/ui/ShellHarness.h"
#include "tests/ui/TypingScreen.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTest>
#include <benchmark/benchmark.h>
#include <fstream>
#include <unistd.h>

namespace {

using shell::testing::ShellHarness;
using shell::testing::TypingScreen;

// The path is fixed at build time, so the source tree has to be present where the benchmark runs.
const QString benchQml = QString(LUMO_SOURCE_DIR) + "/bench/shell/qml";

// The child names are part of the item paths the benchmarks look up, as in "rows/1/strip/2/image".
// Renaming one here means changing those paths too.
struct TileCell : kit::ReusableCell {
    TileCell()
        : kit::ReusableCell("BenchTileCell"), image(std::make_shared<kit::ImageView>()),
          label(std::make_shared<kit::Label>()) {
        addChild("image", image);
        addChild("label", label);
    }
    std::shared_ptr<kit::ImageView> image;
    std::shared_ptr<kit::Label> label;
};

// A row holding a strip of 1,000 pictures, as the photo guide and the model catalogue have.
struct StripCell : kit::ReusableCell, kit::CollectionViewDataSource, kit::CollectionViewDelegate {
    static constexpr int items = 1000;
    StripCell()
        : kit::ReusableCell("BenchStripCell"), label(std::make_shared<kit::Label>()),
          strip(std::make_shared<kit::CollectionView>()) {
        addChild("label", label);
        addChild("strip", strip);
    }
    // The strip is wired up here and not in the constructor because shared_from_this() works only
    // once a shared_ptr owns the cell.
    void awakeFromNib() override {
        kit::CollectionLayout layout;
        layout.scrollDirection = kit::ScrollDirection::horizontal;
        layout.sectionInsetLeft = layout.sectionInsetRight = 16;
        layout.minimumLineSpacing = 6;
        strip->setLayout(layout);
        strip->registerCell("BenchTileCell", [] { return std::make_shared<TileCell>(); });
        auto self = std::dynamic_pointer_cast<StripCell>(shared_from_this());
        // The cell is both data source and delegate, so the one pointer is cast to each base in
        // turn.
        strip->setDataSource(std::static_pointer_cast<kit::CollectionViewDataSource>(self));
        strip->setDelegate(std::static_pointer_cast<kit::CollectionViewDelegate>(self));
    }
    // A dequeued cell may have served another row, so the text is set anew and the strip is told
    // to ask for its items again.
    void configure(int index) {
        row = index;
        label->setText("Strip " + std::to_string(index));
        strip->reloadData();
    }
    int numberOfItems(kit::CollectionView&, int) override { return items; }
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView& view,
                                                   kit::IndexPath indexPath) override {
        auto tile = view.dequeue<TileCell>("BenchTileCell", indexPath);
        // A thousand tiles share twelve pictures: items 0 to 11 take style_1 to style_12, and item
        // 12 starts again at style_1.
        if (auto file = kit::Bundle::main().pathForResource(
                "style_" + std::to_string(indexPath.item % 12 + 1), "jpg"))
            tile->image->setImageFile(file->string());
        tile->label->setText(std::to_string(indexPath.item));
        return tile;
    }
    std::optional<kit::Size> sizeForItem(kit::CollectionView& view, kit::IndexPath) override {
        // Three tiles and the space around them fill the visible width. A strip 348 wide gives
        // tiles 100 wide, each as tall as the strip.
        auto size = view.bounds().size;
        return kit::Size{(size.width - 48) / 3, size.height};
    }
    std::shared_ptr<kit::Label> label;
    std::shared_ptr<kit::CollectionView> strip;
    int row = 0;
};

// The root screen for the catalogue benchmarks: a header label, which the benchmarks change, above
// a table whose two rows are strips. The screen itself supplies the rows, and each StripCell
// supplies its own tiles.
class CatalogueScreen : public kit::ViewController,
                        public kit::CollectionViewDataSource,
                        public kit::CollectionViewDelegate {
  public:
    CatalogueScreen() : kit::ViewController("CatalogueScreen") {}
    std::shared_ptr<kit::Label> headerLabel() { return outlet<kit::Label>("headerLabel"); }
    // The outlet is looked up as a table but returned as its collection view base, which is all
    // that callers need.
    std::shared_ptr<kit::CollectionView> rows() { return outlet<kit::TableView>("rows"); }
    void viewDidLoad() override {
        headerLabel()->setText("Catalogue");
        auto table = rows();
        table->registerCell("BenchStripCell", [] { return std::make_shared<StripCell>(); });
        auto self = std::dynamic_pointer_cast<CatalogueScreen>(shared_from_this());
        table->setDataSource(std::static_pointer_cast<kit::CollectionViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<kit::CollectionViewDelegate>(self));
        // Reloading comes last because it makes the table ask for cells, which needs the
        // registered class and the data source in place.
        table->reloadData();
    }
    // Two rows of StripCell::items tiles make the 2,000 items the benchmarks report.
    int numberOfItems(kit::CollectionView&, int) override { return 2; }
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView& view,
                                                   kit::IndexPath indexPath) override {
        auto cell = view.dequeue<StripCell>("BenchStripCell", indexPath);
        cell->configure(indexPath.item);
        return cell;
    }
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override {
        return kit::Size{0, 200};
    }
};

// A short list of 30 tiles with text only, kept apart from the screen so that PushedScreen can own
// it as an object.
struct PlainRows : kit::CollectionViewDataSource {
    int numberOfItems(kit::CollectionView&, int) override { return 30; }
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView& view,
                                                   kit::IndexPath indexPath) override {
        auto cell = view.dequeue<TileCell>("BenchTileCell", indexPath);
        cell->label->setText(std::to_string(indexPath.item));
        return cell;
    }
};

// The screen that PushAndPopAThousandTimes creates afresh for each push. It has a picture, a
// button and a list, so that a leak in one of these kinds of view would show in the memory
// figures.
class PushedScreen : public kit::ViewController {
  public:
    PushedScreen() : kit::ViewController("PushedScreen") {}
    void viewDidLoad() override {
        outlet<kit::Label>("titleLabel")->setText("Pushed");
        if (auto file = kit::Bundle::main().pathForResource("discover_image_1", "jpg"))
            outlet<kit::ImageView>("picture")->setImageFile(file->string());
        outlet<kit::Button>("doneButton")->setTitle("Done");
        auto list = outlet<kit::CollectionView>("list");
        list->registerCell("BenchTileCell", [] { return std::make_shared<TileCell>(); });
        list->setDataSource(rows_);
        list->reloadData();
    }

  private:
    // Held by the screen so that the data source lives at least as long as the screen whose list
    // uses it.
    std::shared_ptr<PlainRows> rows_ = std::make_shared<PlainRows>();
};

// The test device: a virtual-clock main queue and a key window.
struct Device {
    // Making this window the key window and installing the queue change global state, so two
    // Devices should not be alive together.
    Device() : queue(kit::ManualMainQueue::install()), window(std::make_shared<kit::Window>()) {
        kit::Window::setKey(window);
    }
    ~Device() {
        // The root controller is released first, then the queue runs whatever that release put on
        // it, and only then does the key window go. Clearing the key window earlier would let that
        // last work run without one.
        window->setRootViewController(nullptr);
        queue->runUntilIdle();
        kit::Window::setKey(nullptr);
    }
    // Puts the screen at the root of a new navigation stack and runs the queued work before
    // returning, so the caller gets a screen that has had its main-queue work done. The stack is
    // returned for callers that push onto it.
    std::shared_ptr<kit::NavigationController> show(const std::shared_ptr<kit::ViewController>& screen) {
        auto stack = kit::NavigationController::withRoot(screen);
        window->setRootViewController(stack);
        queue->runUntilIdle();
        return stack;
    }
    // Members are initialised in this order, so the manual queue is installed before the window is
    // created.
    std::shared_ptr<kit::ManualMainQueue> queue;
    std::shared_ptr<kit::Window> window;
};

// The earlier bridge's work on every change: every outlet's snapshot, every cell of every list
// (here both strips) made and snapshot, all of it turned into QML values.
QVariant exportEverything(kit::ViewController& screen) {
    nlohmann::json outlets = nlohmann::json::object();
    // A std::function, because the lambda calls itself by name and a plain auto lambda cannot do
    // that while it is being defined.
    std::function<nlohmann::json(kit::View&)> snapshot = [&](kit::View& view) {
        auto entry = view.snapshot();
        if (auto* list = dynamic_cast<kit::CollectionView*>(&view)) {
            nlohmann::json items = nlohmann::json::array();
            // Goes through every index path, not just the visible ones, and has each cell made.
            // For the catalogue that is 2 strips with 1,000 tiles each, so 2,002 cells for one
            // change.
            for (const auto& indexPath : list->indexPaths())
                if (auto cell = list->cellForItem(indexPath)) items.push_back(snapshot(*cell));
            entry["items"] = std::move(items);
        }
        // Only child lists are followed. In a StripCell that means the strip is entered, which is
        // how the recursion gets from the table down to the tiles.
        for (const auto& [name, child] : view.children())
            if (child && dynamic_cast<kit::CollectionView*>(child.get()))
                entry["children"][name] = snapshot(*child);
        return entry;
    };
    for (const auto& [name, view] : screen.view().children())
        if (view) outlets[name] = snapshot(*view);
    return shell::toQml(outlets);
}

// Checks the condition before each round and stops as soon as it holds. With 4,000 rounds of at
// least 5 ms it gives up after 20 seconds or more and does not say so, so callers must test the
// condition again afterwards.
void settleUntil(ShellHarness& shell, const std::function<bool()>& done, int rounds = 4000) {
    for (int i = 0; i < rounds && !done(); ++i) {
        shell.settle(1);
        QTest::qWait(5);
    }
}

// Measures what one refresh costs when a single label outside the strips has changed, to set
// against ExportEverythingOnEachChange.
void ChangeOnAScreenWithTwoThousandItemStrips(benchmark::State& state) {
    Device device;
    ShellHarness shell(device.window, device.queue, {benchQml});
    auto screen = std::make_shared<CatalogueScreen>();
    device.show(screen);
    // The third tile of the second strip is nested deepest, so once its image item exists both
    // levels of list have reached QML.
    settleUntil(shell, [&] { return shell.item("rows/1/strip/2/image"); });
    if (!shell.item("rows/1/strip/2/image")) {
        state.SkipWithError("the catalogue did not load");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // The counter makes the text differ each time, so every refresh has a real change to
        // carry. Setting it before the clock starts leaves the kit's own work out of the figure.
        screen->headerLabel()->setText("Catalogue " + std::to_string(++i));
        QElapsedTimer clock;
        clock.start();
        shell.bridge().refresh();
        // Manual time is given in seconds: 250,000 ns is passed as 0.00025.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // Lets Qt handle what the refresh caused outside the timed part, so that it does not pile
        // up or fall into the next measurement.
        QCoreApplication::processEvents();
    }
    state.counters["strip items"] = 2 * StripCell::items;
}
BENCHMARK(ChangeOnAScreenWithTwoThousandItemStrips)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same change where it is deepest: the label of a tile shown in the second strip.
void ChangeInsideAStripCell(benchmark::State& state) {
    Device device;
    ShellHarness shell(device.window, device.queue, {benchQml});
    auto screen = std::make_shared<CatalogueScreen>();
    device.show(screen);
    // The tile the change goes to: shown, in QML and in the kit.
    std::shared_ptr<TileCell> tile;
    // The tile is looked up again on each round because cells may be replaced while the screen
    // loads. A row or tile that is not visible yet gives null, and the wait goes on. The index
    // paths {0, 1} and {0, 2} name the same row and tile as the QML path.
    settleUntil(shell, [&] {
        auto row = std::dynamic_pointer_cast<StripCell>(screen->rows()->visibleCell({0, 1}));
        tile = row ? std::dynamic_pointer_cast<TileCell>(row->strip->visibleCell({0, 2})) : nullptr;
        return tile && shell.item("rows/1/strip/2/image");
    });
    // The wait may have run out of rounds, and the loop below dereferences the tile, so both
    // conditions are tested once more.
    if (!tile || !shell.item("rows/1/strip/2/image")) {
        state.SkipWithError("the catalogue did not load");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // Nothing reloads the lists during the loop, so the tile found above is still the one on
        // screen.
        tile->label->setText("Tile " + std::to_string(++i));
        QElapsedTimer clock;
        clock.start();
        shell.bridge().refresh();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(ChangeInsideAStripCell)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The peer: re-exporting the whole screen, both strips' cells included, on each change.
void ExportEverythingOnEachChange(benchmark::State& state) {
    Device device;
    // No ShellHarness here: the export works on kit views alone, so neither QML nor drawing is
    // part of its time.
    auto screen = std::make_shared<CatalogueScreen>();
    device.show(screen);
    int i = 0;
    for (auto _ : state) {
        screen->headerLabel()->setText("Catalogue " + std::to_string(++i));
        // DoNotOptimize keeps the exported value in use, so the compiler cannot drop the work of
        // producing it. Unlike in the refresh benchmarks, the text change is timed too, but it is
        // tiny beside 2,002 cells.
        benchmark::DoNotOptimize(exportEverything(*screen));
    }
}
BENCHMARK(ExportEverythingOnEachChange)->Unit(benchmark::kMicrosecond);

// From the key press until the frame that shows its effect on screen (the typed text and the
// label the screen updates in answer) has been drawn.
void KeystrokeToTheFrameShowingIt(benchmark::State& state) {
    Device device;
    ShellHarness shell(device.window, device.queue, {benchQml});
    auto screen = std::make_shared<TypingScreen>();
    device.show(screen);
    // The editor inside the field is waited for, not just the field, because the key presses need
    // something that takes text.
    settleUntil(shell, [&] { return shell.item("field/editor"); });
    auto* field = shell.item("field");
    auto* label = shell.item("countLabel");
    if (!field || !label) {
        state.SkipWithError("the field did not load");
        return;
    }
    auto* window = shell.window();
    // Keys are sent to the window, which passes them to the item with focus. The click gives the
    // field that focus.
    QTest::mouseClick(window, Qt::LeftButton, {}, shell.centreOf(field).toPoint());
    shell.settle();

    // Kit work (delayed calls on the test clock) goes on as the app's queue would carry it.
    QTimer kitQueue;
    // With an interval of 0 the timer fires whenever the event loop runs, so the virtual-clock
    // queue is drained inside processEvents. Declared after the device, it is destroyed before the
    // queue it drains.
    QObject::connect(&kitQueue, &QTimer::timeout, [&] { device.queue->runUntilIdle(); });
    kitQueue.start(0);

    bool shown = false;
    QString expected;
    // This signal comes just before the scene is copied for drawing, possibly on the render
    // thread. The direct connection runs the check at that very moment, so shown tells whether
    // this frame holds the expected text. A queued check would come later and could credit the
    // text to a frame that lacks it.
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] { shown = label->property("text").toString() == expected; }, Qt::DirectConnection);
    bool drawn = false;
    // A swapped frame counts only if its own synchronising step saw the text. A frame already
    // under way when the key is pressed leaves drawn false, and the wait continues.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { drawn = shown; });

    std::vector<double> latencies;
    std::vector<double> ready; // until the label in QML says it (before drawing)
    for (auto _ : state) {
        // Keeps the text below 300 characters before each press, so that layout of an ever longer
        // text does not creep into the figures.
        if (screen->field()->text().size() >= 300) {
            screen->field()->setText(""); // between timed keystrokes
            shell.settle();
        }
        // The label shows the length of the text, so with 41 characters in the field the answer to
        // the next key is "42".
        expected = QString::number(screen->field()->text().size() + 1);
        // Both flags still hold the previous key's result and must be cleared before the press, or
        // the wait would end at once.
        drawn = shown = false;
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(window, 'a');
        double inQml = -1;
        // Without a frame the wait ends after a second, and that time is recorded as the latency,
        // so a missed frame shows up in max_ms.
        while (!drawn && clock.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            // The value -1 stands for not seen yet, so only the first moment the label has the
            // text is kept.
            if (inQml < 0 && label->property("text").toString() == expected)
                inQml = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        }
        ready.push_back(inQml);
        double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::sort(latencies.begin(), latencies.end());
    std::sort(ready.begin(), ready.end());
    if (!ready.empty()) {
        // Whole-number indexes into the sorted times: 300 samples give 150 and 297. The result is
        // below the size for any non-empty list. Times are in seconds, hence the factor of 1000.
        state.counters["qml_p50_ms"] = ready[ready.size() / 2] * 1000;
        state.counters["qml_p99_ms"] = ready[ready.size() * 99 / 100] * 1000;
    }
    if (!latencies.empty()) {
        state.counters["p50_ms"] = latencies[latencies.size() / 2] * 1000;
        state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100] * 1000;
        state.counters["max_ms"] = latencies.back() * 1000;
    }
}
// The fixed count gives the percentiles the same number of samples on each run.
BENCHMARK(KeystrokeToTheFrameShowingIt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// The first number in statm is the total size in pages and is read only to get to the second, the
// resident pages. With 4,096-byte pages, 1,000 resident pages give 4,000 KB. If the file cannot be
// read, the result is 0.
long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Counts the item itself and everything below it, so a parent with two childless children gives 3.
int itemsUnder(QQuickItem* item) {
    int count = 1;
    for (auto* child : item->childItems())
        count += itemsUnder(child);
    return count;
}

// Memory and QML items over 1,000 pushes and pops of a screen with a picture and a list.
void PushAndPopAThousandTimes(benchmark::State& state) {
    Device device;
    ShellHarness shell(device.window, device.queue, {benchQml});
    auto stack = device.show(std::make_shared<CatalogueScreen>());
    shell.settle();
    // Settling between push and pop lets the screen get as far as QML before it goes. Without
    // that, the two could cancel out and the cycle would test nothing.
    auto cycle = [&] {
        stack->pushViewController(std::make_shared<PushedScreen>(), false);
        shell.settle(3);
        stack->popViewController(false);
        shell.settle(3);
    };
    for (int i = 0; i < 50; ++i)
        cycle(); // caches warm
    // The baseline is read after the warm-up, so one-time allocations by the first screens do not
    // count as growth.
    long start = residentKilobytes();
    int itemsAtStart = itemsUnder(shell.window()->contentItem());
    long after100 = 0;
    for (auto _ : state) {
        for (int i = 1; i <= 1000; ++i) {
            cycle();
            // A second mark inside the run: growth from here to the end covers 900 cycles, so 900
            // KB would mean 1 KB kept per screen.
            if (i == 100) after100 = residentKilobytes();
        }
    }
    state.counters["rss_start_KB"] = static_cast<double>(start);
    state.counters["rss_after_100_KB"] = static_cast<double>(after100);
    state.counters["rss_after_1000_KB"] = static_cast<double>(residentKilobytes());
    state.counters["growth_100_to_1000_KB"] = static_cast<double>(residentKilobytes() - after100);
    state.counters["qml_items_start"] = itemsAtStart;
    // The catalogue is again the only screen at this point, so a count well above the one at the
    // start means popped screens left items behind.
    state.counters["qml_items_end"] = itemsUnder(shell.window()->contentItem());
}
// One iteration, because the body already does the thousand cycles and the marks belong to a
// single run.
BENCHMARK(PushAndPopAThousandTimes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Qt reads the platform name when the application object is created, so this must come before
    // application(). That object in turn must exist before a benchmark opens a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    shell::testing::application();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
