// A keystroke in the art tab's prompt, through the real shell: from the key press in the window
// until the frame that shows the kit's answer (the card's text as the kit holds it) has been
// drawn, with the whole tab loaded (the model row, the card with every style tile, the Discover
// examples). Peer: the same keystroke on a screen holding only a field and a label that counts it.
// Offscreen, software rendering.
#include "Kit/UI/Label.h"
#include "Kit/UI/TextView.h"
#include "bench/art/ArtDevice.h"
#include "tests/ui/ShellHarness.h"
#include "tests/ui/TypingScreen.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

using namespace lumo;
using shell::testing::ShellHarness;
using shell::testing::TypingScreen;

namespace {

const QString benchShellQml = QString(LUMO_SOURCE_DIR) + "/bench/shell/qml";

void settleUntil(ShellHarness& shell, const std::function<bool()>& done, int rounds = 4000) {
    for (int i = 0; i < rounds && !done(); ++i) {
        shell.settle(1);
        QTest::qWait(5);
    }
}

// Types into `field` (clicked first) one key at a time; each iteration lasts from the key press
// until a frame has been drawn in which `shows(expected)` held, where `expected` is the length
// the text has after that key.
void timeKeystrokes(benchmark::State& state, bench::Device& device, ShellHarness& shell, QQuickItem* field,
                    const std::function<std::size_t()>& length, const std::function<void()>& clear,
                    const std::function<bool(std::size_t)>& shows) {
    auto* window = shell.window();
    QTest::mouseClick(window, Qt::LeftButton, {}, shell.centreOf(field).toPoint());
    shell.settle();

    // Kit work (delayed calls on the test clock) goes on as the app's queue would carry it.
    QTimer kitQueue;
    QObject::connect(&kitQueue, &QTimer::timeout, [&] { device.queue->runUntilIdle(); });
    kitQueue.start(0);

    bool shown = false;
    std::size_t expected = 0;
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [&] { shown = shows(expected); },
        Qt::DirectConnection);
    bool drawn = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { drawn = shown; });

    std::vector<double> latencies;
    for (auto _ : state) {
        if (length() >= 200) {
            clear(); // between timed keystrokes
            shell.settle();
        }
        expected = length() + 1;
        drawn = shown = false;
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(window, 'a');
        while (!drawn && clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["p50_ms"] = latencies[latencies.size() / 2] * 1000;
        state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100] * 1000;
        state.counters["max_ms"] = latencies.back() * 1000;
    }
}

void KeystrokeInTheLoadedArtTab(benchmark::State& state) {
    bench::Device device;
    ShellHarness shell(device.window, device.queue);
    std::shared_ptr<kit::NavigationController> stack;
    auto tab = bench::loadedTab(device, stack);
    const QString card = "photoTableView/1.0/";
    settleUntil(shell, [&] {
        return shell.item(card + "photoTextView") && shell.item(card + "styleCollectionView/3") &&
               shell.item("photoTableView/2.0");
    });
    auto* field = shell.item(card + "photoTextView");
    if (!field || !shell.item("photoTableView/2.0")) {
        state.SkipWithError("the art tab did not load");
        return;
    }
    auto text = [&] { return tab->promptCell()->photoTextView; };
    timeKeystrokes(
        state, device, shell, field, [&] { return text()->text().size(); }, [&] { text()->setText(""); },
        [&](std::size_t expected) {
            // The kit's text for the field, as the shell has it for this frame.
            auto props = field->property("p").toMap();
            return static_cast<std::size_t>(props.value("text").toString().toUtf8().size()) == expected;
        });
    state.counters["style tiles"] =
        static_cast<double>(tab->promptCell()->styleCollectionView->indexPaths().size());
    state.counters["rows"] = static_cast<double>(tab->photoTableView()->indexPaths().size());
}
BENCHMARK(KeystrokeInTheLoadedArtTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void KeystrokeInABareField(benchmark::State& state) {
    bench::Device device;
    ShellHarness shell(device.window, device.queue, {benchShellQml});
    auto screen = std::make_shared<TypingScreen>();
    auto stack = kit::NavigationController::withRoot(screen);
    device.window->setRootViewController(stack);
    device.queue->runUntilIdle();
    settleUntil(shell, [&] { return shell.item("field/editor"); });
    auto* field = shell.item("field");
    auto* label = shell.item("countLabel");
    if (!field || !label) {
        state.SkipWithError("the field did not load");
        return;
    }
    timeKeystrokes(
        state, device, shell, field, [&] { return screen->field()->text().size(); },
        [&] { screen->field()->setText(""); },
        [&](std::size_t expected) {
            return label->property("text").toString() == QString::number(expected);
        });
}
BENCHMARK(KeystrokeInABareField)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
