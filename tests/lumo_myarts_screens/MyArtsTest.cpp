/*
 * Exercises the My Arts screen from stored data to visible result: pictures come from the creation
 * history and the documents folder, videos from a fake cloud through the shared video generator.
 * Tests put data in place, open the screen, pick row menu entries or answer alerts, and then check
 * the list, the disk, the cloud and the fakes for sharing, saving and downloading. Work moves when
 * the queue is drained or advanced, and a download ends when the test finishes or fails it, so
 * each stage in between can be observed. The history, the generator and the downloader are shared
 * by the process, and the fixture resets them around each test.
 */
#include "tests/common/ScreenTest.h"

#include "Kit/Foundation/Bundle.h"
#include "Kit/Testing/FakeFileDownloader.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/creations/ResultViewController.h"
#include "Lumo/myarts/MyArtsPhotoTableViewCell.h"
#include "Lumo/myarts/MyArtsVideoTableViewCell.h"
#include "Lumo/myarts/MyArtsViewController.h"
#include "Lumo/myarts/ShareHelpers.h"
#include "Lumo/video/VideoGenerator.h"

#include <algorithm>
#include <array>
#include <fstream>

using namespace lumo;
namespace fs = std::filesystem;

namespace {

// A screen that other work brings, standing in so that what My Arts opens can be seen.
class StandInScreen : public kit::ViewController {
  public:
    explicit StandInScreen(kit::ScreenName name) : kit::ViewController(name) {}
};

// The values are positions in a row's menu: choose() passes them to chooseMenuAction() and tests
// use them to index the actions. They have to follow the menu's order of save, copy, share,
// delete.
enum MenuEntry : std::size_t { save = 0, copy = 1, share = 2, deletion = 3 };

class MyArtsTest : public lumo::testing::ScreenTest {
  protected:
    MyArtsTest() {
        // The factory captures the name by value because it runs later, when the loop variable is
        // gone.
        for (auto name : {Screens::settings})
            kit::ScreenRegistry::shared().registerScreen(
                name, [name] { return std::make_shared<StandInScreen>(name); });
        // The same uid appears in the paths that putVideo() writes, "videoModels/u1/models/" and
        // "u1/"; with another one the generator would look elsewhere and the lists would stay
        // empty.
        cloud->setCurrentUid("u1");
        videos().setClient(cloud);
        videos().userGeneratedVideos.clear();
        CreationHistory::shared().resetForTesting();
    }
    ~MyArtsTest() override {
        screen.reset();
        window->setRootViewController(nullptr);
        // Work left over from the screen runs here, while the generator still has its client. The
        // shared state is reset only afterwards.
        queue->runUntilIdle();
        videos().userGeneratedVideos.clear();
        videos().setClient(nullptr);
        CreationHistory::shared().resetForTesting();
        kit::FileDownloader::setShared(nullptr);
    }

    static VideoGenerator& videos() { return VideoGenerator::shared(); }
    static fs::path documents() { return kit::Paths::documentsDirectory(); }

    // A test that wants its rows there from the start adds the data first; one that checks live
    // updates opens the screen and adds the data afterwards.
    void open() {
        screen = std::make_shared<MyArtsViewController>();
        stack = show(screen);
    }
    // A picture as the art tab leaves it: its folder with "PromptPhoto.jpg", the copy in the
    // media store, and its record in the stored history.
    MyPhotoPrompt addPhoto(const std::string& id, const std::string& text, std::int64_t unixSeconds) {
        fs::create_directories(documents() / id);
        std::ofstream(documents() / id / "PromptPhoto.jpg") << "jpeg " << id;
        // Sharing hands out this second copy, while the row and saving use the one in the
        // picture's own folder. A test can therefore remove one and leave the other.
        fs::create_directories(documents() / "PromptPhoto");
        std::ofstream(documents() / "PromptPhoto" / (id + ".jpg")) << "jpeg " << id;
        // The time decides the place in the list, newest first: a picture at 200 stands above one
        // at 100.
        MyPhotoPrompt photo{id,    "file://" + (documents() / id / "PromptPhoto.jpg").string(),
                            text,  Result{"https://cdn.test/" + id},
                            false, kit::SystemTime(std::chrono::seconds(unixSeconds))};
        CreationHistory::shared().addPrompt(photo);
        queue->runUntilIdle();
        return photo;
    }
    // Status 1 is read back as training and 3 as finished. An empty url leaves the field out of
    // the document instead of storing an empty one. Calling this again with the same id updates
    // that video, and the date sets its place in the list, newest first.
    void putVideo(const std::string& id, int status, const std::string& url, const std::string& date) {
        cloud::Fields fields{
            {"status", status}, {"prompt", "prompt " + id}, {"modelDate", date}, {"isDeleted", 0}};
        if (!url.empty()) fields["videoUrl"] = url;
        cloud->putDocument("videoModels/u1/models/" + id, fields);
        // The backend's own copy of the video, stored apart from the document, so that a deletion
        // can be checked on both.
        cloud->putObject("u1/" + id, {{1, 2, 3}, "video/mp4"});
    }
    // Neither the generator nor the list hears of this file, so a test can choose the moment at
    // which a row discovers it.
    void storeVideoFile(const std::string& id) {
        fs::create_directories(documents() / "userVideos");
        std::ofstream(documents() / "userVideos" / (id + ".mp4")) << "mp4";
    }
    void fetch() {
        videos().fetchVideos();
        queue->runUntilIdle();
    }
    void showVideos() {
        screen->videoButton()->tap();
        queue->runUntilIdle();
    }

    int rows() { return screen->myArtsTableView()->numberOfItems(0); }
    // Null when the row at this index is not a picture row, which happens while the video segment
    // is showing.
    std::shared_ptr<MyArtsPhotoTableViewCell> photoRow(int index) {
        return std::dynamic_pointer_cast<MyArtsPhotoTableViewCell>(
            screen->myArtsTableView()->cellForItem({0, index}));
    }
    std::shared_ptr<MyArtsVideoTableViewCell> videoRow(int index) {
        return std::dynamic_pointer_cast<MyArtsVideoTableViewCell>(
            screen->myArtsTableView()->cellForItem({0, index}));
    }
    // Draining the queue afterwards lets alerts and file work started by the entry take effect
    // before the caller checks them.
    void choose(kit::Button& options, MenuEntry entry) {
        options.chooseMenuAction(entry);
        queue->runUntilIdle();
    }
    // Keeps the order of the history, so comparing the result checks the sorting as well as the
    // contents.
    std::vector<std::string> photoIds() const {
        std::vector<std::string> ids;
        for (const auto& photo : CreationHistory::shared().promptList)
            ids.push_back(photo.photoId);
        return ids;
    }
    std::vector<std::string> videoIds() const {
        std::vector<std::string> ids;
        for (const auto& video : videos().userGeneratedVideos)
            ids.push_back(video.videoId);
        return ids;
    }
    // Gives an empty title when no alert is up, so a table of cases can write "no alert" as "".
    [[nodiscard]] std::string alertTitle() const {
        auto shown = alert();
        return shown ? shown->alertTitle() : std::string();
    }
    // The space before the closing quote is part of the resource name that is looked up. The
    // result is empty when the file is not found, so callers have to check that before comparing
    // it with a player's source.
    static std::string placeholderSource() {
        auto file = kit::Bundle::main().pathForResource("video_generating ", "mp4");
        return file ? file->string() : std::string();
    }

    // Installed by a member initialiser, so it is in place before the constructor body connects
    // the generator. It records the requested addresses and leaves each download pending until the
    // test ends it.
    std::shared_ptr<kit::FakeFileDownloader> downloader = kit::FakeFileDownloader::install();
    std::shared_ptr<MyArtsViewController> screen;
    std::shared_ptr<kit::NavigationController> stack;
};

} // namespace

TEST_F(MyArtsTest, WithNothingMadeBothSegmentsShowTheEmptyStateWithItsTwoTexts) {
    open();
    // One view serves both segments, so its hidden state has to be worked out again on each switch
    // and each change of the list.
    auto empty = screen->noPromtsView();
    EXPECT_EQ(screen->titleLabel()->text(), "My Arts");
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(empty->isHidden());
    EXPECT_EQ(empty->titleLabel->text(), "No art generated");
    EXPECT_EQ(empty->descLabel->text(), "There is no generated art in your list.");
    EXPECT_TRUE(log.contains("UserPhotoPrompts.count:0"));

    showVideos();
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(empty->isHidden());
    EXPECT_TRUE(log.contains("userGeneratedVideos.count:0"));

    // A video arrives with the next fetch: the list shows it without the empty state.
    putVideo("v1", 1, "", "2024-03-05 14:07:09 +0000");
    // The screen is already open here, so the new row also proves that a fetch refreshes a visible
    // list.
    fetch();
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(empty->isHidden());
    // Back on the pictures, still none.
    screen->photoButton()->tap();
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(empty->isHidden());
}

TEST_F(MyArtsTest, SegmentButtonsSwitchTheListAndShowWhichIsSelected) {
    addPhoto("P1", "a lighthouse", 100);
    putVideo("v1", 1, "", "2024-03-05 14:07:09 +0000");
    fetch();
    open();
    auto selected = kit::namedColorOrWhite("diffuison_selected");
    auto unselected = kit::namedColorOrWhite("textView_color");
    EXPECT_EQ(screen->photoButton()->backgroundColor(), selected);
    EXPECT_EQ(screen->videoButton()->backgroundColor(), unselected);
    EXPECT_EQ(photoRow(0)->promptTitle->text(), "a lighthouse");

    showVideos();
    EXPECT_EQ(screen->pageType, ItemTypes::video);
    EXPECT_EQ(screen->photoButton()->backgroundColor(), unselected);
    EXPECT_EQ(screen->videoButton()->backgroundColor(), selected);
    EXPECT_EQ(videoRow(0)->promptLabel->text(), "prompt v1");
    // The size is asked of the screen in its role as the table's delegate, after the switch to
    // videos, so this is the height of a video row.
    EXPECT_EQ(screen->sizeForItem(*screen->myArtsTableView(), {0, 0})->height, 426);
}

TEST_F(MyArtsTest, PictureRowsShowTheStoredPictureNewestFirstWithTheirMenu) {
    addPhoto("P-OLD", "old", 100);
    addPhoto("P-NEW", "new", 200);
    open();
    ASSERT_EQ(rows(), 2);
    auto row = photoRow(0);
    EXPECT_EQ(row->promptTitle->text(), "new");
    EXPECT_EQ(row->promptPhoto->sourceKind(), "file");
    // The source is a plain string, so it is turned into a path and compared as one.
    EXPECT_EQ(fs::path(row->promptPhoto->source()), documents() / "P-NEW" / "PromptPhoto.jpg");
    EXPECT_EQ(row->blurView->tag(), MyArtsPhotoTableViewCell::blurTag);
    ASSERT_TRUE(row->optionsButton->menu().has_value());
    EXPECT_TRUE(row->optionsButton->showsMenuAsPrimaryAction());
    const auto& actions = row->optionsButton->menu()->actions;
    // Listed in the order of MenuEntry, since the loop compares by position. With deletion at 3,
    // the last entry is the one that has to be marked destructive.
    const std::array<std::pair<const char*, const char*>, 4> expected{{{"Save Photo", "myArts_save_icon"},
                                                                       {"Copy Promt", "myArts_copy_icon"},
                                                                       {"Share", "myArts_share_icon"},
                                                                       {"Delete", "myArts_delete_icon"}}};
    ASSERT_EQ(actions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(actions[i].title, expected[i].first);
        EXPECT_EQ(actions[i].imageName, expected[i].second);
        EXPECT_EQ(actions[i].destructive, i == deletion);
    }

    // A picture whose folder has gone shows no picture, and the row still works.
    fs::remove_all(documents() / "P-OLD");
    // The reload makes the table set its rows up again from disk. P-OLD is at index 1 because its
    // time, 100, is earlier than 200.
    screen->myArtsTableView()->reloadData();
    EXPECT_FALSE(photoRow(1)->promptPhoto->hasImage());
}

TEST_F(MyArtsTest, AVideoStillBeingMadeShowsTheAnimationWithoutOptionsAndIgnoresTaps) {
    putVideo("v1", 1, "", "2024-03-05 14:07:09 +0000");
    fetch();
    open();
    showVideos();
    auto row = videoRow(0);
    // Without this check a missing placeholder would give an empty path, which an empty player
    // source would match.
    ASSERT_FALSE(placeholderSource().empty());
    EXPECT_EQ(row->playerLayer->source(), placeholderSource());
    EXPECT_EQ(row->optionsButton->alpha(), 0);
    EXPECT_EQ(row->effectView->alpha(), 0);
    // The hidden menu cannot be opened.
    row->optionsButton->tap();
    queue->runUntilIdle();
    EXPECT_EQ(alert(), nullptr);

    screen->myArtsTableView()->selectItem({0, 0});
    settle();
    // The one controller left is My Arts itself: selecting an unfinished video pushes nothing.
    EXPECT_EQ(stack->viewControllers().size(), 1u);
}

TEST_F(MyArtsTest, AFinishedVideoStreamsUntilItIsStoredThenPlaysTheStoredFile) {
    putVideo("v1", 3, "https://cdn.test/v1.mp4", "2024-03-05 14:07:09 +0000");
    fetch(); // starts the download
    open();
    showVideos();
    auto row = videoRow(0);
    EXPECT_EQ(row->playerLayer->source(), "https://cdn.test/v1.mp4");
    EXPECT_TRUE(row->playerLayer->isPlaying());
    EXPECT_TRUE(row->playerLayer->loops());
    EXPECT_EQ(row->optionsButton->alpha(), 1);
    EXPECT_GT(row->effectView->alpha(), 0);

    // Streaming asks for no download of its own; the single request is the one started by the
    // fetch.
    ASSERT_EQ(downloader->requestedUrls(), std::vector<std::string>{"https://cdn.test/v1.mp4"});
    downloader->finish("mp4");
    queue->runUntilIdle();
    // The row is looked up again because storing the file refreshes the list, and the earlier
    // pointer may no longer be the row on show.
    EXPECT_EQ(fs::path(videoRow(0)->playerLayer->source()), documents() / "userVideos" / "v1.mp4");

    // Paused in the background, it plays again on return.
    auto playing = videoRow(0);
    playing->playerLayer->pause();
    kit::NotificationCenter::defaultCenter().post(kit::applicationWillEnterForegroundNotification);
    EXPECT_TRUE(playing->playerLayer->isPlaying());

    // Only a finished video opens the result screen, with the video.
    screen->myArtsTableView()->selectItem({0, 0});
    settle();
    auto result = std::dynamic_pointer_cast<ResultViewController>(stack->topViewController());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->camePageType, ResultPageType::myArtsVideo);
    ASSERT_TRUE(result->videoItem.has_value());
    EXPECT_EQ(result->videoItem->videoId, "v1");
    // The delegate is held weakly, so it has to be locked. The cast matters because the interface
    // part of an object can have a different address from the object itself.
    EXPECT_EQ(result->delegate.lock().get(), static_cast<ResultViewControllerDelegate*>(screen.get()));
}

TEST_F(MyArtsTest, AStreamThatCannotPlayGivesWayToTheStoredFileOnceThereIsOne) {
    putVideo("v1", 3, "https://cdn.test/v1.mp4", "2024-03-05 14:07:09 +0000");
    putVideo("v2", 3, "https://cdn.test/v2.mp4", "2024-03-05 14:08:09 +0000");
    fetch();
    open();
    showVideos();
    auto row = videoRow(0);
    auto other = videoRow(1);
    const std::string streamed = row->playerLayer->source(), otherStreamed = other->playerLayer->source();
    ASSERT_EQ(streamed.rfind("https://", 0), 0u);
    // The notification carries the player view that failed as its object. Rows have to compare it
    // with their own view; otherwise one failure would switch them all to stored files.
    auto fail = [&](const std::shared_ptr<kit::View>& view) {
        kit::NotificationCenter::defaultCenter().post(kit::Notification{
            kit::playerItemFailedToPlayToEndTimeNotification, view, {{"error", std::string("x")}}});
    };
    // Nothing stored yet: the view keeps retrying its stream.
    fail(row->playerLayer);
    EXPECT_EQ(row->playerLayer->source(), streamed);

    // The files are stored without the list hearing of it; only the row that failed switches.
    storeVideoFile("v1");
    storeVideoFile("v2");
    fail(row->playerLayer);
    EXPECT_EQ(fs::path(row->playerLayer->source()),
              documents() / "userVideos" / fs::path(streamed).filename());
    EXPECT_TRUE(row->playerLayer->isPlaying());
    EXPECT_EQ(other->playerLayer->source(), otherStreamed);
}

TEST_F(MyArtsTest, AReusedRowDropsItsPlayerAndObservers) {
    putVideo("v1", 3, "https://cdn.test/v1.mp4", "2024-03-05 14:07:09 +0000");
    fetch();
    open();
    // Taken with the picture segment on show, before a video row exists, so the observers counted
    // later belong to what the video segment added.
    auto before = lifetimeCounts();
    showVideos();
    auto row = videoRow(0);
    EXPECT_FALSE(row->playerItem().empty());
    EXPECT_GT(lifetimeCounts().observers, before.observers);

    screen->myArtsTableView()->endDisplaying({0, 0}); // scrolled away: back to the pool
    // The test still holds the row, so the counts return to their earlier values because the row
    // lets go of its player and observers, not because it is destroyed.
    row->prepareForReuse();
    EXPECT_TRUE(row->playerItem().empty());
    EXPECT_FALSE(row->playerLayer->isPlaying());
    EXPECT_EQ(row->playerLayer->source(), "");
    EXPECT_EQ(lifetimeCounts(), before);
}

TEST_F(MyArtsTest, DeletingAsksFirstAndOnlyOKRemovesThePictureAndItsFiles) {
    addPhoto("P-KEEP", "keep", 100);
    auto doomed = addPhoto("P-GONE", "gone", 200);
    open();
    auto row = photoRow(0);
    ASSERT_EQ(row->photoPack->photoId, "P-GONE");

    choose(*row->optionsButton, deletion);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Photo will be deleted from collection");
    EXPECT_EQ(alert()->message(), "This action cannot be undone. Are you sure?");
    ASSERT_EQ(alert()->actions().size(), 2u);
    EXPECT_EQ(alert()->actions()[0].title, "OK");
    EXPECT_EQ(alert()->actions()[1].title, "Cancel");
    // Cancelling has to leave both the list and the folder untouched, so the same row's menu can
    // be used again for the real deletion.
    ASSERT_TRUE(tapAlert("Cancel"));
    EXPECT_EQ(photoIds(), (std::vector<std::string>{"P-GONE", "P-KEEP"}));
    EXPECT_TRUE(fs::exists(documents() / "P-GONE"));

    choose(*row->optionsButton, deletion);
    ASSERT_TRUE(tapAlert("OK"));
    EXPECT_EQ(photoIds(), std::vector<std::string>{"P-KEEP"});
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(fs::exists(documents() / "P-GONE"));
    // Deletion has to remove both copies: the picture's own folder and the file in the shared
    // "PromptPhoto" folder, where the other picture's copy stays.
    EXPECT_FALSE(fs::exists(documents() / "PromptPhoto" / "P-GONE.jpg"));
    EXPECT_TRUE(fs::exists(documents() / "P-KEEP" / "PromptPhoto.jpg"));
    EXPECT_TRUE(fs::exists(documents() / "PromptPhoto" / "P-KEEP.jpg"));
    // Stored too: the next launch does not bring it back.
    CreationHistory::shared().loadPromptList();
    EXPECT_EQ(photoIds(), std::vector<std::string>{"P-KEEP"});
    (void)doomed;
}

TEST_F(MyArtsTest, DeletingAVideoRemovesTheEntryTheFileAndTheBackendCopy) {
    putVideo("v-keep", 3, "https://cdn.test/v-keep.mp4", "2024-03-05 14:07:09 +0000");
    putVideo("v-gone", 3, "https://cdn.test/v-gone.mp4", "2024-03-06 14:07:09 +0000");
    // Both files are on disk before the fetch, so the deletion has one file to remove and one to
    // leave alone.
    storeVideoFile("v-keep");
    storeVideoFile("v-gone");
    fetch();
    open();
    showVideos();
    // The video of 6 March is newer than that of 5 March, so v-gone is in row 0.
    auto row = videoRow(0);
    ASSERT_EQ(row->pack->videoId, "v-gone");

    choose(*row->optionsButton, deletion);
    EXPECT_EQ(alertTitle(), "Video will be deleted from collection");
    ASSERT_TRUE(tapAlert("Cancel"));
    EXPECT_EQ(videoIds(), (std::vector<std::string>{"v-gone", "v-keep"}));

    choose(*row->optionsButton, deletion);
    ASSERT_TRUE(tapAlert("OK"));
    EXPECT_EQ(videoIds(), std::vector<std::string>{"v-keep"});
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(videoRow(0)->pack->videoId, "v-keep");
    EXPECT_FALSE(fs::exists(documents() / "userVideos" / "v-gone.mp4"));
    EXPECT_TRUE(fs::exists(documents() / "userVideos" / "v-keep.mp4"));
    // The two backend parts are treated differently: the document stays and is marked with
    // isDeleted 1, while the stored object is removed. The mark is what keeps the next fetch from
    // listing the video again.
    EXPECT_EQ((*cloud->document("videoModels/u1/models/v-gone"))["isDeleted"], cloud::Value(1));
    EXPECT_FALSE(cloud->objects().count("u1/v-gone"));
    EXPECT_TRUE(cloud->objects().count("u1/v-keep"));
    // The next fetch does not list it again.
    fetch();
    EXPECT_EQ(videoIds(), std::vector<std::string>{"v-keep"});
}

TEST_F(MyArtsTest, RemovingAPictureTouchesNothingButItsOwnFiles) {
    // Ids come from stored history; these name no single creation folder.
    fs::create_directories(documents() / "PromptPhoto");
    std::ofstream(documents() / "PromptPhoto" / "other.jpg") << "someone else's copy";
    std::ofstream(kit::Paths::dataDirectory() / "precious.txt") << "outside the documents";
    // Joined to the documents folder, ".." is its parent and "../precious.txt" a file next to it.
    // "PromptPhoto" and "userVideos" are folders shared by many creations, and "a/b" is a path of
    // two parts. For each of them removePhotoFiles() has to answer false and delete nothing.
    const std::array ids{"..", "../precious.txt", "PromptPhoto", "userVideos", "a/b", ""};
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(MyArtsViewModel::removePhotoFiles(id));
    }
    EXPECT_TRUE(fs::exists(documents() / "PromptPhoto" / "other.jpg"));
    EXPECT_TRUE(fs::exists(kit::Paths::dataDirectory() / "precious.txt"));

    // Such a record still leaves the list when the person deletes it.
    CreationHistory::shared().addPrompt({"../precious.txt", "", "odd", std::nullopt, false, std::nullopt});
    queue->runUntilIdle();
    open();
    choose(*photoRow(0)->optionsButton, deletion);
    ASSERT_TRUE(tapAlert("OK"));
    EXPECT_TRUE(photoIds().empty());
    EXPECT_TRUE(fs::exists(kit::Paths::dataDirectory() / "precious.txt"));
}

TEST_F(MyArtsTest, AMenuActsOnTheCreationItsRowShowsWhenTheListChangesUnderIt) {
    putVideo("v-a", 3, "https://cdn.test/a.mp4", "2024-03-05 10:00:00 +0000");
    putVideo("v-b", 3, "https://cdn.test/b.mp4", "2024-03-04 10:00:00 +0000");
    storeVideoFile("v-a");
    storeVideoFile("v-b");
    fetch();
    open();
    showVideos();
    auto rowB = videoRow(1);
    ASSERT_EQ(rowB->pack->videoId, "v-b");
    // The menu is copied, as it stands when opened, so its handlers can be run after the rows have
    // moved.
    auto menuOfB = *rowB->optionsButton->menu();

    // A newer video arrives with a fetch: index 1 now holds v-a, and the list reloads at once.
    putVideo("v-new", 1, "", "2024-03-06 10:00:00 +0000");
    // The test calls no reload itself, so a higher revision after the fetch shows that the screen
    // reloaded on its own.
    auto revision = screen->myArtsTableView()->dataRevision();
    fetch();
    EXPECT_GT(screen->myArtsTableView()->dataRevision(), revision);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(videoRow(1)->pack->videoId, "v-a");

    // The menu that was open on v-b deletes v-b.
    menuOfB.actions[deletion].handler();
    queue->runUntilIdle();
    ASSERT_TRUE(tapAlert("OK"));
    EXPECT_EQ(videoIds(), (std::vector<std::string>{"v-new", "v-a"}));

    // A picture made meanwhile shows up in the picture list at once too.
    screen->photoButton()->tap();
    EXPECT_EQ(rows(), 0);
    addPhoto("P1", "fresh", 100);
    // No fetch or segment switch comes in between; addPhoto() drains the queue, and the open
    // picture list takes up the change to the history by then.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(photoRow(0)->promptTitle->text(), "fresh");
}

TEST_F(MyArtsTest, CopyPutsThePromptOnThePasteboardAndConfirmsAfterOnePointTwoSeconds) {
    addPhoto("P1", "a castle made of clouds", 100);
    open();
    choose(*photoRow(0)->optionsButton, copy);
    EXPECT_EQ(fakes->pasteboard->value, "a castle made of clouds");
    // The text is on the pasteboard at once, but the confirmation waits: nothing at 1.19 seconds,
    // and the alert is there after 1.19 + 0.02 = 1.21.
    queue->advance(1.19);
    EXPECT_EQ(alert(), nullptr);
    queue->advance(0.02);
    queue->runUntilIdle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Copied to clipboard");
    EXPECT_EQ(alert()->message(), "");
    EXPECT_TRUE(tapAlert("OK"));
}

TEST_F(MyArtsTest, SavingReportsSuccessOnlyAfterTheLibraryWroteIt) {
    // One save attempt and its outcome. The field alertAtOnce is the title expected right after
    // the menu choice, alertLater the one expected once 1.2 seconds have passed, and "" means no
    // alert. A failed write still counts as one save, because the fake library records the
    // attempt.
    struct Case {
        const char* name;
        ItemTypes kind;
        kit::PhotoAuthorizationStatus access;
        bool writeSucceeds;
        bool settingsOpened;
        std::size_t saves;
        const char* alertAtOnce;
        const char* alertLater;
    };
    using Status = kit::PhotoAuthorizationStatus;
    // Without access nothing is written and one address is opened; a picture also shows the error,
    // while a video shows no alert. For videos, an undecided permission counts as no access and a
    // limited one is enough to try the write.
    const std::array cases{
        Case{"picture, no access", ItemTypes::photo, Status::denied, true, true, 0, "Error Please Try Again!",
             ""},
        Case{"picture, saved", ItemTypes::photo, Status::authorized, true, false, 1, "",
             "Photo is successfully saved"},
        Case{"picture, write fails", ItemTypes::photo, Status::authorized, false, false, 1,
             "Error Please Try Again!", ""},
        Case{"video, no access", ItemTypes::video, Status::notDetermined, true, true, 0, "", ""},
        Case{"video, saved", ItemTypes::video, Status::authorized, true, false, 1, "",
             "Video is successfully saved"},
        Case{"video, write fails", ItemTypes::video, Status::limited, false, false, 1,
             "Error Please Try Again!", ""},
    };
    addPhoto("P1", "picture", 100);
    putVideo("v1", 3, "https://cdn.test/v1.mp4", "2024-03-05 10:00:00 +0000");
    storeVideoFile("v1");
    fetch();
    open();
    // All cases run on the same open screen, so the fakes are set and emptied at the start of each
    // round, and alerts are dismissed before the next begins.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        photos->authorization = c.access;
        photos->saveSucceeds = c.writeSucceeds;
        photos->savedImageFiles.clear();
        photos->savedVideos.clear();
        fakes->urlOpener->opened.clear();
        // The log keeps growing over the rounds, so the check compares the count before and after
        // instead of looking for the line.
        auto successes = [this] {
            auto lines = log.lines();
            return std::count(lines.begin(), lines.end(), "Download success");
        };
        const auto successesBefore = successes();
        if (c.kind == ItemTypes::photo) {
            screen->photoButtonTapped();
            choose(*photoRow(0)->optionsButton, save);
        } else {
            screen->videoButtonTapped();
            choose(*videoRow(0)->optionsButton, save);
        }
        EXPECT_EQ(fakes->urlOpener->opened.size(), c.settingsOpened ? 1u : 0u);
        auto saved = c.kind == ItemTypes::photo ? photos->savedImageFiles : photos->savedVideos;
        EXPECT_EQ(saved.size(), c.saves);
        if (!saved.empty()) {
            // The library is given the stored file itself: for a picture the one in its own
            // folder, not the copy used for sharing.
            auto expected = c.kind == ItemTypes::photo ? documents() / "P1" / "PromptPhoto.jpg"
                                                       : documents() / "userVideos" / "v1.mp4";
            EXPECT_EQ(fs::path(saved[0]), expected);
        }
        EXPECT_EQ(alertTitle(), c.alertAtOnce);
        // An alert left open here would be found again by the check at 1.19 seconds, so it is
        // dismissed first.
        if (alert()) tapAlert("OK");
        queue->advance(1.19);
        EXPECT_EQ(alert(), nullptr);
        queue->advance(0.02);
        queue->runUntilIdle();
        EXPECT_EQ(alertTitle(), c.alertLater);
        if (alert()) tapAlert("OK");
        // The expression *c.alertLater reads the first character, which is zero for an empty
        // title. The log line is thus expected for the saved video alone: a saved picture has a
        // later alert but adds no such line.
        EXPECT_EQ(successes() - successesBefore, c.kind == ItemTypes::video && *c.alertLater ? 1 : 0);
    }
}

TEST_F(MyArtsTest, SavingOrSharingAVideoNotYetOnTheDeviceSaysSoAndActsOnceItIsDownloaded) {
    putVideo("v1", 3, "https://cdn.test/v1.mp4", "2024-03-05 10:00:00 +0000");
    fetch();
    ASSERT_EQ(downloader->pendingCount(), 1u); // the generator's own download, still running
    open();
    showVideos();

    // Sharing and saving are both asked for while the file is missing. Each tells the person so,
    // and neither hands anything on until the download has ended.
    choose(*videoRow(0)->optionsButton, share);
    EXPECT_EQ(alertTitle(), "Downloading video");
    tapAlert("OK");
    EXPECT_TRUE(fakes->share->shared.empty());
    choose(*videoRow(0)->optionsButton, save);
    EXPECT_EQ(alertTitle(), "Downloading video");
    tapAlert("OK");
    EXPECT_TRUE(photos->savedVideos.empty());

    // The first download to finish stores the file; the others find it there and go ahead.
    while (downloader->pendingCount() > 0)
        downloader->finish("mp4");
    queue->runUntilIdle();
    const auto file = documents() / "userVideos" / "v1.mp4";
    ASSERT_EQ(fakes->share->shared.size(), 1u);
    ASSERT_EQ(fakes->share->shared[0].size(), 1u);
    // What is shared is the stored file, not the web address of the video.
    EXPECT_EQ(fakes->share->shared[0][0].kind, kit::ShareItem::Kind::file);
    EXPECT_EQ(fs::path(fakes->share->shared[0][0].value), file);
    EXPECT_EQ(fakes->share->sharedOptions[0].subject, "Video");
    ASSERT_EQ(photos->savedVideos.size(), 1u);
    EXPECT_EQ(fs::path(photos->savedVideos[0]), file);
    // The success message comes 1.2 seconds after the save that followed the download, as it does
    // for a file that was already there.
    queue->advance(1.2);
    queue->runUntilIdle();
    EXPECT_EQ(alertTitle(), "Video is successfully saved");
}

TEST_F(MyArtsTest, SharingAPictureOffersItsStoredCopyOrFetchesItAgain) {
    auto photo = addPhoto("P1", "picture", 100);
    open();
    choose(*photoRow(0)->optionsButton, share);
    ASSERT_EQ(fakes->share->shared.size(), 1u);
    EXPECT_EQ(fs::path(fakes->share->shared[0][0].value), documents() / "PromptPhoto" / "P1.jpg");
    const auto& options = fakes->share->sharedOptions[0];
    EXPECT_EQ(options.subject, "Image");
    const std::vector<std::string> excluded{"UIActivityTypeAirDrop",
                                            "UIActivityTypeAddToReadingList",
                                            "UIActivityTypeAssignToContact",
                                            "UIActivityTypeCopyToPasteboard",
                                            "UIActivityTypeMail",
                                            "UIActivityTypeMessage",
                                            "UIActivityTypeOpenInIBooks",
                                            "UIActivityTypePostToTencentWeibo",
                                            "UIActivityTypePostToVimeo",
                                            "UIActivityTypePostToWeibo",
                                            "UIActivityTypePrint"};
    // The comparison covers order as well as content, so the screen has to list the excluded
    // activities in this sequence.
    EXPECT_EQ(options.excludedActivityTypes, excluded);

    // Without the copy: an error, and the copy is fetched again for the next tap.
    fs::remove(documents() / "PromptPhoto" / "P1.jpg");
    choose(*photoRow(0)->optionsButton, share);
    EXPECT_EQ(alertTitle(), "Error Please Try Again!");
    EXPECT_EQ(fakes->share->shared.size(), 1u);
    EXPECT_EQ(downloader->requestedUrls(), std::vector<std::string>{photo.promptPhotoUrl});
}

TEST_F(MyArtsTest, PullToRefreshEndsWhenTheFetchHasAnswered) {
    open();
    showVideos();
    putVideo("v1", 1, "", "2024-03-05 10:00:00 +0000");
    screen->refreshControl->pull();
    // Checked before the queue is drained: the fetch has been asked for but not answered, so the
    // spinner has to be running.
    EXPECT_TRUE(screen->refreshControl->isRefreshing());
    queue->runUntilIdle(); // the backend answers; no time has passed
    EXPECT_FALSE(screen->refreshControl->isRefreshing());
    EXPECT_EQ(rows(), 1);

    // A failed fetch ends the pull too, and keeps the list.
    cloud->fail("getQuery", cloud::Error::unavailable("offline"));
    screen->refreshControl->pull();
    queue->runUntilIdle();
    EXPECT_FALSE(screen->refreshControl->isRefreshing());
    EXPECT_EQ(rows(), 1);
}

TEST_F(MyArtsTest, TappingAPictureOpensTheResultScreenOnceAndItsDeletionReloadsTheList) {
    // A second, older picture, so that a row is left after the deletion and the reload can be told
    // apart from an emptied list.
    addPhoto("P0", "other", 50);
    auto photo = addPhoto("P1", "picture", 100);
    open();
    (void)photoRow(0);
    screen->myArtsTableView()->selectItem({0, 0});
    // The second selection comes before the first push has settled. The stack has to end with two
    // controllers, My Arts and one result screen.
    screen->myArtsTableView()->selectItem({0, 0});
    settle();
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    auto result = std::dynamic_pointer_cast<ResultViewController>(stack->topViewController());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->camePageType, ResultPageType::myArtsPhoto);
    EXPECT_EQ(result->photoPrompt, photo);
    ASSERT_TRUE(result->result.has_value());
    EXPECT_EQ(result->result->resultImage, "https://cdn.test/P1");

    // The result screen deletes the picture and tells My Arts, then goes back.
    CreationHistory::shared().removePrompts("P1");
    // Plays the part of the result screen: the history has already changed, and this call through
    // the weak delegate tells My Arts to show it.
    result->delegate.lock()->creationsDidChange();
    stack->popToRootViewController(true);
    settle();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(photoRow(0)->photoPack->photoId, "P0");
}

TEST_F(MyArtsTest, TheScreenLeavesNothingRunningWhenItGoes) {
    putVideo("v1", 3, "https://cdn.test/v1.mp4", "2024-03-05 10:00:00 +0000");
    fetch();
    // Taken after the fetch and before the screen opens, so what the generator already holds is in
    // both counts and a difference points to the screen.
    auto before = lifetimeCounts();
    open();
    showVideos();
    (void)videoRow(0);
    addPhoto("P1", "picture", 100);
    screen->photoButton()->tap();
    choose(*photoRow(0)->optionsButton, copy); // a confirmation still to come
    // The screen is held by this member, by the window and by the stack. All three have to let go
    // before its observers and listeners can be expected to end.
    screen.reset();
    window->setRootViewController(nullptr);
    stack.reset();
    queue->runUntilIdle();
    EXPECT_EQ(lifetimeCounts(), before);
    // Two seconds is well past the 1.2 of the copy confirmation, so if that were still waiting it
    // would show its alert now.
    queue->advance(2);
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(MyArtsTest, TheVideoListFollowsTheServerWhileTheScreenShows) {
    open();
    showVideos();
    EXPECT_EQ(rows(), 0);
    // The video tab registers a video; later the server finishes it. No pull either time.
    putVideo("v1", 1, "", "2024-03-05 10:00:00 +0000");
    // The list changes although neither fetch() nor a pull was used: draining the queue delivers
    // the document change to the listener.
    queue->runUntilIdle();
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(videos().userGeneratedVideos[0].status, VideoStatus::training);
    putVideo("v1", 3, "https://cdn.test/v1.mp4", "2024-03-05 10:00:00 +0000");
    queue->runUntilIdle();
    EXPECT_EQ(videos().userGeneratedVideos[0].status, VideoStatus::finished);
    // The change to finished, noticed through the listener, is what starts the download.
    EXPECT_EQ(downloader->requestedUrls(), std::vector<std::string>{"https://cdn.test/v1.mp4"});

    // Another screen over My Arts: the documents are not followed meanwhile, and again on return.
    const auto listening = cloud->activeListenerCount();
    stack->pushViewController(std::make_shared<StandInScreen>(Screens::settings), false);
    settle();
    // One listener fewer than before: the covered screen stops following the documents, so v2,
    // written next, does not reach the list.
    EXPECT_EQ(cloud->activeListenerCount(), listening - 1);
    putVideo("v2", 1, "", "2024-03-06 10:00:00 +0000");
    queue->runUntilIdle();
    EXPECT_EQ(videoIds(), std::vector<std::string>{"v1"});
    stack->popViewController(false);
    settle();
    // Coming back has to pick up what was written in the meantime, not just later changes. The
    // video of 6 March is placed above the one of 5 March.
    EXPECT_EQ(videoIds(), (std::vector<std::string>{"v2", "v1"}));
    EXPECT_EQ(rows(), 2);
}

TEST_F(MyArtsTest, AVideoDownloadThatFailsOrTakesTooLongIsToldWithTheReason) {
    putVideo("v1", 3, "https://cdn.test/v1.mp4", "2024-03-05 10:00:00 +0000");
    // No fetch() comes first in this test: opening the screen and showing the videos is enough to
    // find v1 and start its download.
    open();
    showVideos();
    ASSERT_EQ(downloader->pendingCount(), 1u); // the generator's own download

    // Share joins that download; it fails.
    choose(*videoRow(0)->optionsButton, share);
    EXPECT_EQ(alertTitle(), "Downloading video");
    tapAlert("OK");
    EXPECT_EQ(downloader->pendingCount(), 1u) << "one download per file";
    // The failure ends the one download that the generator and the waiting share depend on, and
    // the person who asked to share is told.
    downloader->failNext();
    queue->runUntilIdle();
    EXPECT_EQ(alertTitle(), "Error Please Try Again!");
    EXPECT_NE(alert()->message().find("could not be downloaded"), std::string::npos) << alert()->message();
    tapAlert("OK");
    EXPECT_TRUE(fakes->share->shared.empty());

    // Save, and the download never answers: the person is told when the wait is over.
    choose(*videoRow(0)->optionsButton, save);
    EXPECT_EQ(alertTitle(), "Downloading video");
    tapAlert("OK");
    // The two steps meet the limit exactly: one second before videoDownloadTimeout there is no
    // alert, and with the last second the error appears.
    queue->advance(videoDownloadTimeout - 1);
    EXPECT_EQ(alert(), nullptr);
    queue->advance(1);
    queue->runUntilIdle();
    EXPECT_EQ(alertTitle(), "Error Please Try Again!");
    EXPECT_NE(alert()->message().find("did not finish in time"), std::string::npos) << alert()->message();
    tapAlert("OK");
    EXPECT_TRUE(photos->savedVideos.empty());

    // When it does arrive, the file is kept for the next tap, and nothing more pops up.
    downloader->finish("mp4");
    queue->runUntilIdle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(fs::exists(documents() / "userVideos" / "v1.mp4"));
    // The save was given up when the time ran out, so the late file is stored on the device but
    // not written to the photo library.
    EXPECT_TRUE(photos->savedVideos.empty());
}

TEST_F(MyArtsTest, DeletingAVideoWhileItDownloadsLeavesNoFileBehind) {
    putVideo("v1", 3, "https://cdn.test/v1.mp4", "2024-03-05 10:00:00 +0000");
    fetch();
    ASSERT_EQ(downloader->pendingCount(), 1u);
    open();
    showVideos();
    choose(*videoRow(0)->optionsButton, deletion);
    // The video is deleted while its download is still pending, so the result arrives for an entry
    // that no longer exists.
    ASSERT_TRUE(tapAlert("OK"));
    downloader->finish("mp4");
    queue->runUntilIdle();
    // The late result must neither bring the entry back nor leave a file in "userVideos" that no
    // entry refers to.
    EXPECT_TRUE(videoIds().empty());
    EXPECT_FALSE(fs::exists(documents() / "userVideos" / "v1.mp4"));
}
