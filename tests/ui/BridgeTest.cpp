// The bridge keeps QML in place: a field being typed into stays the same item with its cursor, a
// list under a pushed screen keeps its place, and a touch on a list inside a row reaches that
// row's cell. Driven with real mouse and key events through the window.

#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/TextView.h"
#include "Shell/LayersModel.h"
#include "tests/common/ScreenTest.h"
#include "tests/ui/ShellHarness.h"
#include "tests/ui/TypingScreen.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using shell::testing::QmlWarnings;
using shell::testing::ShellHarness;
using shell::testing::TypingScreen;

// Folder of the QML the test screens use; each ShellHarness below is given it. LUMO_SOURCE_DIR has
// to be defined by the build.
const QString testQml = QString(LUMO_SOURCE_DIR) + "/tests/ui/qml";

// The screen pushed over a list. Finding its "titleLabel" item tells the test that the pushed
// screen is really on display.
class PlainScreen : public kit::ViewController {
  public:
    PlainScreen() : kit::ViewController("PlainScreen") {}
    void viewDidLoad() override { outlet<kit::Label>("titleLabel")->setText("Pushed"); }
};

struct RowCell : kit::ReusableCell {
    RowCell() : kit::ReusableCell("TestRowCell"), label(std::make_shared<kit::Label>()) {
        addChild("label", label);
    }
    std::shared_ptr<kit::Label> label;
};

// The name given to addChild becomes a step in the item paths the tests look up: the text of tile
// 3 in row 2 is found at "list/2/strip/3/label".
struct TileCell : kit::ReusableCell {
    TileCell() : kit::ReusableCell("TestTileCell"), label(std::make_shared<kit::Label>()) {
        addChild("label", label);
    }
    std::shared_ptr<kit::Label> label;
};

// A row holding a strip of tiles; the row is its strip's data source and delegate, as the app's
// rows with strips are, and writes the selections it hears of to `log`.
struct StripCell : kit::ReusableCell, kit::CollectionViewDataSource, kit::CollectionViewDelegate {
    StripCell()
        : kit::ReusableCell("TestStripCell"), label(std::make_shared<kit::Label>()),
          strip(std::make_shared<kit::CollectionView>()) {
        addChild("label", label);
        addChild("strip", strip);
    }
    // The strip is wired up here and not in the constructor because shared_from_this needs a
    // shared_ptr that already owns the cell; during construction there is none and the call would
    // throw.
    void awakeFromNib() override {
        kit::CollectionLayout layout;
        layout.scrollDirection = kit::ScrollDirection::horizontal;
        layout.minimumLineSpacing = 10;
        strip->setLayout(layout);
        strip->registerCell("TestTileCell", [] { return std::make_shared<TileCell>(); });
        auto self = std::dynamic_pointer_cast<StripCell>(shared_from_this());
        strip->setDataSource(std::static_pointer_cast<kit::CollectionViewDataSource>(self));
        strip->setDelegate(std::static_pointer_cast<kit::CollectionViewDelegate>(self));
    }
    // Called each time the list hands this cell to a row, including a cell that showed another row
    // before. `row` has to be set before reloadData, since cellForItem writes it into the tile
    // texts. `into` is kept as a plain pointer, so the vector must outlive the cell's use of it.
    void configure(int index, std::vector<std::string>* into) {
        row = index;
        log = into;
        label->setText("Row " + std::to_string(index));
        strip->reloadData();
    }
    int numberOfItems(kit::CollectionView&, int) override { return 10; }
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView& view,
                                                   kit::IndexPath indexPath) override {
        auto tile = view.dequeue<TileCell>("TestTileCell", indexPath);
        // Row and tile number together, such as "2.3" for tile 3 of row 2, so a tile left over
        // from another row is recognised by its text.
        tile->label->setText(std::to_string(row) + "." + std::to_string(indexPath.item));
        return tile;
    }
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override {
        return kit::Size{80, 80};
    }
    void didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) override {
        if (log) log->push_back("row " + std::to_string(row) + " tile " + std::to_string(indexPath.item));
    }
    std::shared_ptr<kit::Label> label;
    std::shared_ptr<kit::CollectionView> strip;
    // Stays -1 until configure runs, which sets it apart from row 0.
    int row = -1;
    std::vector<std::string>* log = nullptr;
};

// A button inside a container view.
class TouchScreen : public kit::ViewController {
  public:
    TouchScreen() : kit::ViewController("TouchScreen") {}
    void viewDidLoad() override {
        container = outlet<kit::View>("container");
        // The button is a child of the container, so its item is "container/button" and the
        // container's alpha can be tested apart from the button's own.
        container->addChild("button", button);
        button->setTitle("Options");
        button->onTap([this] { ++taps; });
    }
    std::shared_ptr<kit::View> container;
    std::shared_ptr<kit::Button> button = std::make_shared<kit::Button>();
    // Adds up over the whole test; a test compares the value before and after a click.
    int taps = 0;
};

class MediaScreen : public kit::ViewController {
  public:
    MediaScreen() : kit::ViewController("MediaScreen") {}
    std::shared_ptr<kit::ImageView> picture() { return outlet<kit::ImageView>("picture"); }
    std::shared_ptr<kit::VideoView> video() { return outlet<kit::VideoView>("video"); }
    void viewDidLoad() override {
        picture();
        video();
    }
};

// A table of plain rows, or of rows holding strips.
class ListScreen : public kit::ViewController,
                   public kit::CollectionViewDataSource,
                   public kit::CollectionViewDelegate {
  public:
    // `strips` picks the kind of row for the whole list: StripCell when true, RowCell when false.
    ListScreen(int rows, bool strips) : kit::ViewController("ListScreen"), rows_(rows), strips_(strips) {}
    // The outlet is a TableView but is handed out as the CollectionView that the data source and
    // delegate methods work with.
    std::shared_ptr<kit::CollectionView> list() { return outlet<kit::TableView>("list"); }
    void viewDidLoad() override {
        auto table = list();
        // Both kinds are registered whatever `strips_` says; cellForItem dequeues by the name
        // given here, so the names must match.
        table->registerCell("TestRowCell", [] { return std::make_shared<RowCell>(); });
        table->registerCell("TestStripCell", [] { return std::make_shared<StripCell>(); });
        auto self = std::dynamic_pointer_cast<ListScreen>(shared_from_this());
        table->setDataSource(std::static_pointer_cast<kit::CollectionViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<kit::CollectionViewDelegate>(self));
        table->reloadData();
    }
    int numberOfItems(kit::CollectionView&, int) override { return rows_; }
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView& view,
                                                   kit::IndexPath indexPath) override {
        if (strips_) {
            auto cell = view.dequeue<StripCell>("TestStripCell", indexPath);
            // The rows write to the same log as the list's own didSelectItem, so one vector shows
            // which of the two heard a touch, and in what order.
            cell->configure(indexPath.item, &log);
            return cell;
        }
        auto cell = view.dequeue<RowCell>("TestRowCell", indexPath);
        cell->label->setText("Row " + std::to_string(indexPath.item));
        return cell;
    }
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override {
        // The scroll positions in the tests are worked out from these heights, 130 with strips and
        // 60 without; changing them means changing those numbers too.
        return kit::Size{0, strips_ ? 130.0 : 60.0};
    }
    void didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) override {
        log.push_back("list row " + std::to_string(indexPath.item));
    }
    std::vector<std::string> log;

  private:
    int rows_;
    bool strips_;
};

// Fixture for the tests of this suite. Its members are built before a test body runs and destroyed
// after it, so the model testers and the warning collector outlive the harness, which is local to
// the test.
class Bridge : public lumo::testing::ScreenTest {
  protected:
    // Runs ahead of the test body, so the Qt application is asked for before a harness is built.
    void SetUp() override { shell::testing::application(); }
    // Each model the shell made is checked for the rules every Qt model keeps, from now on.
    void checkModel(QAbstractItemModel* model) {
        // A null model, as when an item's "listModel" property holds none, fails the test here.
        // ASSERT leaves this helper but not the calling test, which carries on.
        ASSERT_TRUE(model);
        // With Fatal reporting a broken model rule ends the whole test program at once, not just
        // the running test.
        testers_.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
    QmlWarnings warnings_;
};

TEST_F(Bridge, TypingFiftyCharactersKeepsTheSameFieldItsFocusAndItsCursor) {
    ShellHarness shell(window, queue, {testQml});
    checkModel(shell.bridge().layers());
    auto screen = std::make_shared<TypingScreen>();
    show(screen);
    shell.settle();
    // A QPointer turns null when its item is destroyed. A rebuilt field therefore cannot pass for
    // the old one later, even if the new item landed at the same address.
    QPointer<QQuickItem> field = shell.item("field");
    QPointer<QQuickItem> editor = shell.item("field/editor");
    ASSERT_TRUE(field && editor);

    // The click goes through the window like a user's, and the kit's field must have become first
    // responder before any key is sent.
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, shell.centreOf(field).toPoint());
    shell.settle(1);
    ASSERT_TRUE(screen->field()->isFirstResponder());

    const std::string typed = "Portrait of a lighthouse keeper at dawn, oil paint";
    // The count label and the cursor position are compared with a literal 50 below, so the
    // sentence must keep this length if it is reworded.
    ASSERT_EQ(typed.size(), 50u);
    for (char c : typed) {
        QTest::keyClick(shell.window(), c);
        shell.settle(1); // a frame between keystrokes
    }
    // The text is checked on both sides of the bridge: here in the kit's field, and further down
    // in the QML editor. One could be right while the other lags behind.
    EXPECT_EQ(screen->field()->text(), typed);
    EXPECT_EQ(screen->countLabel()->text(), "50");
    EXPECT_EQ(shell.item("field"), field.data()) << "the field was rebuilt";
    EXPECT_EQ(shell.item("field/editor"), editor.data()) << "the text area was rebuilt";
    EXPECT_TRUE(editor->hasActiveFocus());
    EXPECT_EQ(editor->property("cursorPosition").toInt(), 50);
    EXPECT_EQ(editor->property("text").toString().toStdString(), typed);
    EXPECT_EQ(shell.item("countLabel")->property("text").toString(), "50");
    EXPECT_TRUE(warnings_.take().isEmpty());
}

TEST_F(Bridge, AListUnderAPushedScreenKeepsItsPlaceWhenTheScreenIsPopped) {
    ShellHarness shell(window, queue, {testQml});
    checkModel(shell.bridge().layers());
    auto screen = std::make_shared<ListScreen>(200, false);
    auto stack = show(screen);
    shell.settle();
    QPointer<QQuickItem> list = shell.item("list");
    ASSERT_TRUE(list);
    checkModel(list->property("listModel").value<QAbstractItemModel*>());

    // Scrolled well down: rows near 2400 points exist, the first ones were given back.
    list->setProperty("contentY", 2400.0);
    // Lets the new position reach the rows. At 60 points a row, 2400 / 60 = 40, so row 40 is the
    // one at the top edge.
    shell.settle();
    ASSERT_TRUE(shell.item("list/40"));
    EXPECT_FALSE(screen->list()->visibleCell({0, 0})) << "rows far above the visible area still hold cells";

    // From here the harness must no longer find the list by name, while the QPointer must still be
    // alive: the item is put out of sight, not destroyed.
    ASSERT_TRUE(stack->pushViewController(std::make_shared<PlainScreen>(), false));
    shell.settle();
    ASSERT_TRUE(shell.item("titleLabel"));
    EXPECT_FALSE(shell.item("list")) << "the list shows through the pushed screen";
    ASSERT_TRUE(list) << "the list beneath was destroyed";

    stack->popViewController(false);
    shell.settle();
    // Same item and same contentY together show that the place was kept, not restored on a new
    // list.
    EXPECT_EQ(shell.item("list"), list.data()) << "the list was rebuilt";
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 2400.0);
    EXPECT_TRUE(shell.item("list/40"));
    // The kit must hold a cell for row 40 again, not just the QML an item for it.
    EXPECT_TRUE(screen->list()->visibleCell({0, 40}));
    EXPECT_TRUE(warnings_.take().isEmpty());
}

TEST_F(Bridge, ATouchOnAListInsideARowSelectsInThatRowsCell) {
    ShellHarness shell(window, queue, {testQml});
    auto screen = std::make_shared<ListScreen>(5, true);
    show(screen);
    shell.settle();
    auto* outer = shell.item("list");
    ASSERT_TRUE(outer);
    checkModel(outer->property("listModel").value<QAbstractItemModel*>());
    // Reads as row 2 of the list, then that row's strip. The strip has a model of its own, which
    // is checked separately from the list's.
    auto* strip = shell.item("list/2/strip");
    ASSERT_TRUE(strip);
    checkModel(strip->property("listModel").value<QAbstractItemModel*>());

    auto* tile = shell.item("list/2/strip/3");
    ASSERT_TRUE(tile);
    EXPECT_EQ(shell.item("list/2/strip/3/label")->property("text").toString(), "2.3");
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, shell.centreOf(tile).toPoint());
    shell.settle();
    // Comparing the whole log also proves that the outer list did not take the same touch as a
    // selection of row 2.
    EXPECT_EQ(screen->log, std::vector<std::string>{"row 2 tile 3"});

    // A touch on the row outside its strip selects the row itself.
    auto* title = shell.item("list/4/label");
    ASSERT_TRUE(title);
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, shell.centreOf(title).toPoint());
    shell.settle();
    EXPECT_EQ(screen->log, (std::vector<std::string>{"row 2 tile 3", "list row 4"}));
    EXPECT_TRUE(warnings_.take().isEmpty());
}

// Rows scrolled far away give their cells back and the new rows take the same cells: the strip in a
// cell taken over keeps the tiles its new row shows (the row that let go must not give them back late).
TEST_F(Bridge, ARowTakingOverAGivenBackCellKeepsItsStripsTiles) {
    ShellHarness shell(window, queue, {testQml});
    auto screen = std::make_shared<ListScreen>(60, true);
    show(screen);
    shell.settle();
    auto* outer = shell.item("list");
    ASSERT_TRUE(outer);
    checkModel(outer->property("listModel").value<QAbstractItemModel*>());
    // The strips of the first rows must have shown their tiles before the scroll; otherwise there
    // would be no used cells to take over.
    ASSERT_TRUE(shell.item("list/1/strip/3"));

    // Counting 130 points a row, row 23 spans 2990 to 3120 and is cut by the top edge, while row
    // 24 starts at 3120 and is shown whole.
    outer->setProperty("contentY", 3000.0);
    shell.settle();
    ASSERT_TRUE(shell.item("list/24/strip/3"));
    auto row = std::dynamic_pointer_cast<StripCell>(screen->list()->visibleCell({0, 24}));
    ASSERT_TRUE(row);
    // Shows that configure ran for the new row, whichever row the cell served before.
    EXPECT_EQ(row->row, 24);
    for (int item = 0; item < 4; ++item)
        EXPECT_TRUE(row->strip->visibleCell({0, item})) << "tile " << item << " was given back while shown";
    auto tile = std::dynamic_pointer_cast<TileCell>(row->strip->visibleCell({0, 3}));
    ASSERT_TRUE(tile);
    // Changes the text in the kit after the takeover. If the item on screen were tied to some
    // other cell, it would go on showing "24.3".
    tile->label->setText("changed");
    shell.settle();
    EXPECT_EQ(shell.item("list/24/strip/3/label")->property("text").toString(), "changed");
    EXPECT_TRUE(warnings_.take().isEmpty());
}

// Files are found whatever their names hold: blanks (the example video's name ends in one), '#',
// '%' and '?' are parts of a path, not of an address.
TEST_F(Bridge, AFullyTransparentButtonOrOneInsideATransparentViewTakesNoTouches) {
    ShellHarness shell(window, queue, {testQml});
    auto screen = std::make_shared<TouchScreen>();
    show(screen);
    shell.settle();
    struct Case {
        // The alphas set on the container and the button, and whether a click on the button should
        // count as a tap.
        double containerAlpha, buttonAlpha;
        bool taken;
    };
    // A button at 0.005 is as good as invisible and takes no touch, one at 0.3 does. The limit
    // lies somewhere between and is not pinned down here. In the fourth case the button itself is
    // opaque and just its container is transparent.
    for (auto c : {Case{1, 1, true}, Case{1, 0, false}, Case{1, 0.005, false}, Case{0, 1, false},
                   Case{1, 0.3, true}}) {
        SCOPED_TRACE(std::to_string(c.containerAlpha) + " / " + std::to_string(c.buttonAlpha));
        // Both values are set in each round, so no case inherits an alpha from the one before.
        screen->container->setAlpha(c.containerAlpha);
        screen->button->setAlpha(c.buttonAlpha);
        shell.settle();
        // The item has to exist even when it is fully transparent, because the click is aimed at
        // its centre.
        auto* button = shell.item("container/button");
        ASSERT_TRUE(button);
        const int before = screen->taps;
        QTest::mouseClick(shell.window(), Qt::LeftButton, {}, shell.centreOf(button).toPoint());
        shell.settle();
        EXPECT_EQ(screen->taps - before, c.taken ? 1 : 0);
    }
    EXPECT_TRUE(warnings_.take().isEmpty());
}

TEST_F(Bridge, AutomationRefusesAPathThatHoldsSomethingOtherThanASocket) {
    ShellHarness shell(window, queue, {testQml});
    QTemporaryDir folder; // made private to this user
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("notes.txt"), directory = folder.filePath("folder"),
                  link = folder.filePath("link");
    {
        QFile notes(file);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("keep me");
    }
    ASSERT_TRUE(QDir().mkdir(directory));
    ASSERT_TRUE(QFile::link(file, link));
    // The link points at a regular file, so it must be refused like the file itself. Each path
    // gets an Automation of its own, so one refusal cannot influence the next.
    for (const auto& path : {file, directory, link}) {
        SCOPED_TRACE(path.toStdString());
        shell::Automation automation(shell.window(), &shell.bridge());
        QString error;
        EXPECT_FALSE(automation.listen(path, &error));
        EXPECT_TRUE(error.contains("not a socket")) << error.toStdString();
    }
    // The refusals must also have left things as they were: the file keeps its words and the
    // folder is still a folder.
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "keep me");
    EXPECT_TRUE(QFileInfo(directory).isDir());

    // A socket an earlier run left behind is taken over.
    const QString stale = folder.filePath("automation.sock");
    {
        // Binding creates the socket file, and closing the descriptor does not remove it. What
        // remains is a path of the right kind with nobody behind it.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // `address` starts zeroed and the copy stops one byte short, so the path stays terminated
        // even if it had to be cut.
        std::strncpy(address.sun_path, QFile::encodeName(stale).constData(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    shell::Automation automation(shell.window(), &shell.bridge());
    QString error;
    EXPECT_TRUE(automation.listen(stale, &error)) << error.toStdString();
}

TEST_F(Bridge, PicturesAndVideosLoadWhateverTheirFileNamesHold) {
    auto picture = kit::Bundle::main().pathForResource("style_1", "jpg");
    auto clip = kit::Bundle::main().pathForResource("generating", "mp4");
    ASSERT_TRUE(picture && clip);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ShellHarness shell(window, queue, {testQml});
    auto screen = std::make_shared<MediaScreen>();
    show(screen);
    shell.settle();
    // Loading goes on in the background, so the condition is polled for up to ten seconds with
    // events handled in between. It is asked once more at the end, so a late success still counts.
    auto waitFor = [&](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10000) {
            shell.settle(1);
            QTest::qWait(5);
        }
        return done();
    };
    // Read as an address, "take #2.jpg" would end at the '#', "why?.jpg" at the '?', and
    // "a%20b.jpg" would turn into "a b.jpg". Each name must reach the loader unchanged.
    for (QString name : {"video_generating .jpg", "take #2.jpg", "100% done.jpg", "why?.jpg", "a%20b.jpg"}) {
        SCOPED_TRACE(name.toStdString());
        auto path = folder.filePath(name);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(picture->string()), path));
        screen->picture()->setImageFile(path.toStdString());
        shell.settle();
        auto* image = shell.item("picture");
        ASSERT_TRUE(image);
        EXPECT_TRUE(waitFor([&] { return image->property("ready").toBool(); }));

        // The clip gets the same awkward name with the other ending, "take #2.mp4" for instance.
        // The replacement works on a copy, so `name` stays as it was.
        auto movie = folder.filePath(QString(name).replace(".jpg", ".mp4"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(clip->string()), movie));
        screen->video()->setVideo(movie.toStdString());
        shell.settle();
        QObject* player = nullptr;
        // The player sits somewhere inside the video item and is found by its class name, which
        // spares the test the multimedia headers.
        for (auto* object : shell.item("video")->findChildren<QObject*>())
            if (object->inherits("QMediaPlayer")) player = object;
        ASSERT_TRUE(player);
        // Turning the address back into a path has to give the exact file name; a lost '#' or a
        // decoded "%20" would show up here.
        EXPECT_EQ(player->property("source").toUrl().toLocalFile(), movie);
        // Loaded (2) or further along; never "invalid media" (8) or still without media (1).
        EXPECT_TRUE(waitFor([&] {
            auto status = player->property("mediaStatus").toInt();
            return status >= 2 && status != 8;
        })) << "media status "
            << player->property("mediaStatus").toInt();
    }
    EXPECT_TRUE(warnings_.take().isEmpty());
}

TEST_F(Bridge, AVideoThatCannotPlayShowsItsStillAndTriesAgainLessAndLessOften) {
    auto still = kit::Bundle::main().pathForResource("style_1", "jpg");
    ASSERT_TRUE(still);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString broken = folder.filePath("broken.mp4");
    {
        // The inner block closes the file, so its bytes are on disk before the player opens it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is no video");
    }
    ShellHarness shell(window, queue, {testQml});
    auto screen = std::make_shared<MediaScreen>();
    show(screen);
    // The failures of this screen's video (a view of an earlier screen may still be on its way out).
    std::vector<std::string> errors;
    // `errors` is declared before `failures` and so outlives it, which matters because the
    // callback writes to it by reference.
    auto failures = kit::NotificationCenter::defaultCenter().observe(
        kit::playerItemFailedToPlayToEndTimeNotification, [&](const kit::Notification& note) {
            // The pointer form of any_cast gives null for an object of another type instead of
            // throwing, so notes from other senders are passed over.
            auto* view = std::any_cast<std::shared_ptr<kit::View>>(&note.object);
            if (!view || view->get() != screen->video().get()) return;
            auto error = note.userInfo.find("error");
            // A note without an "error" entry is recorded as an empty string, which the check on
            // the first error then reports as a failure.
            errors.push_back(error == note.userInfo.end() ? "" : std::any_cast<std::string>(error->second));
        });
    screen->video()->setStillImage(still->string());
    screen->video()->setVideo(broken.toStdString());
    screen->video()->play();
    shell.settle();
    auto* video = shell.item("video");
    ASSERT_TRUE(video);
    auto waitFor = [&](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 60000) {
            shell.settle(1);
            QTest::qWait(5);
        }
        return done();
    };
    // True if a picture inside the video item is visible and shows the still. isVisible also
    // counts hidden parents, so a still loaded under a hidden item does not pass.
    auto stillShown = [&] {
        for (auto* picture : video->findChildren<QQuickItem*>())
            if (picture->inherits("shell::PictureItem") && picture->isVisible() &&
                picture->property("source").toUrl().toLocalFile().endsWith("style_1.jpg"))
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
    EXPECT_FALSE(errors.front().empty());
    ASSERT_TRUE(waitFor([&] { return video->property("resting").toBool(); }));
    EXPECT_TRUE(stillShown()) << "the still picture stands in for the video";
    // Tried again after a second's rest, then after two: a second and a third failure. Counted on
    // the item itself: on a busy machine a copy of the layer on its way in or out may report the
    // same view's failures too.
    QElapsedTimer clock;
    // The clock starts once the first rest has been noticed, so a little of that second is already
    // gone. The rests add up to 3 s, and the bound of 2500 ms leaves half a second for this.
    clock.start();
    ASSERT_TRUE(waitFor([&] { return video->property("failures").toInt() >= 3; }));
    EXPECT_GE(clock.elapsed(), 2500) << "the rests are 1 s and 2 s";
    EXPECT_EQ(video->property("failures").toInt(), 3);
    EXPECT_GE(errors.size(), 3u) << "the kit hears of each failure";
    EXPECT_EQ(screen->video()->source(), broken.toStdString()) << "the kit keeps its source";

    // A new source starts over, without a rest.
    auto clip = kit::Bundle::main().pathForResource("generating", "mp4");
    ASSERT_TRUE(clip);
    // A source that plays replaces the broken one while failures are on record; one settle later
    // the rest must be over and the count back at 0.
    screen->video()->setVideo(clip->string());
    shell.settle();
    EXPECT_FALSE(video->property("resting").toBool());
    EXPECT_EQ(video->property("failures").toInt(), 0);
    EXPECT_TRUE(warnings_.take().isEmpty());
}

} // namespace
