/*
 * Checks saving pictures and videos into a folder-backed photo library, how unused file names are
 * chosen, and how access, previews and the library folder are settled. In the fixture tests a save
 * is asked for with a completion built by record, and waitFor then runs the main queue until each
 * completion has filled its Saved record. Results are checked only after that wait, because
 * completions arrive through the queue. Files written by the fixture tests sit under one temporary
 * root that TearDown removes. The tests outside the fixture call static functions directly and
 * need no queue.
 */
#include "Kit/Dispatch/RunLoopMainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/URLCoding.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Platform/imaging/ImageDecoder.h"
#include "Platform/photos/FolderPhotoLibrary.h"
#include "Platform/photos/NewFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using platform::FolderPhotoLibrary;
using platform::NewFileWriter;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with non-empty contents
// also fails when the file is missing.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The error code makes a missing folder, or a plain file in its place, give an empty set instead
// of an exception. Completions of failed saves rely on this. Hidden names are included, so a
// left-over temporary file shows up in the counts below.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// A 4 × 2 picture, red on the left half, stored turned so that it is seen 2 × 4.
kit::Image turnedPicture() {
    kit::Bitmap bitmap = kit::Bitmap::black(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            bitmap.pixel(x, y)[0] = 255;
    // The pixels stay 4 × 2 and only the orientation says how to turn them. A save that dropped it
    // would give back a picture 4 wide and 2 high.
    return kit::Image(std::move(bitmap), kit::ImageOrientation::right);
}

class PhotoLibrarySaving : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fresh identifier keeps test runs at the same time out of each other's folders.
        root = fs::temp_directory_path() / ("lumo-photos-test-" + kit::uuidString());
        fs::create_directories(root / "Pictures");
        kit::Paths::setDataDirectory(root / "data");
        // Settings stored by one test, such as the access answer, must not reach the next.
        kit::UserDefaults::resetStandard();
        queue = std::make_shared<kit::RunLoopMainQueue>();
        // The fixture keeps its own reference to the queue, because each test has to run it by
        // hand for completions to arrive.
        kit::MainQueue::setMain(queue);
        library = std::make_shared<FolderPhotoLibrary>(root / "Pictures");
    }
    void TearDown() override {
        // The library goes before its folder is removed. The call does nothing if a test has
        // already dropped the library.
        library.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // The called flag tells a save that was never answered from one that was answered with a
    // failure, since saved is false in both.
    struct Saved {
        bool called = false;
        bool onMain = false;
        bool saved = false;
        std::string error;
        std::set<std::string> filesThen; // what the saved folder held when the completion ran
    };

    // Builds a completion that fills the record in one assignment. The record is held by reference
    // and must outlive the save, while the folder is copied now, so the completion needs no
    // library when it runs.
    kit::PhotoLibrarySaveCompletion record(Saved& saved) {
        return [this, &saved, folder = library->savedFolder()](bool ok, const std::string& error) {
            saved = {true, queue->isCurrent(), ok, error, namesIn(folder)};
        };
    }

    // Completions may come in any order. Running out of time fails the test but does not stop it,
    // so the checks after the wait still run and add their messages.
    void waitFor(const std::vector<Saved*>& saves) {
        EXPECT_TRUE(queue->runUntil(
            [&] { return std::all_of(saves.begin(), saves.end(), [](Saved* s) { return s->called; }); }, 30));
    }

    fs::path root;
    std::shared_ptr<kit::RunLoopMainQueue> queue;
    std::shared_ptr<FolderPhotoLibrary> library;
};

} // namespace

TEST_F(PhotoLibrarySaving, PicturesAreSavedUprightAsNewJpegFilesAndReportedOnTheMainQueueOnceWritten) {
    Saved first, second;
    library->saveImage(turnedPicture(), record(first));
    // Both saves are asked for before the queue is run, so they come close enough together to
    // compete for the same name.
    library->saveImage(turnedPicture(), record(second));
    waitFor({&first, &second});

    // Each file was in place under its final name when its completion ran.
    for (Saved* saved : {&first, &second}) {
        EXPECT_TRUE(saved->saved) << saved->error;
        EXPECT_TRUE(saved->onMain);
        // (The other save may be half-way, under its hidden temporary name.)
        EXPECT_TRUE(std::any_of(saved->filesThen.begin(), saved->filesThen.end(),
                                [](const std::string& name) { return name.starts_with("Lumo_"); }));
    }
    // Two saves within one second still make two files.
    const auto files = namesIn(library->savedFolder());
    // Exactly two names also means that no temporary file is left once both saves are reported.
    ASSERT_EQ(files.size(), 2u);
    for (const auto& name : files) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(name.starts_with("Lumo_") && name.ends_with(".jpg"));
        const std::string bytes = readBytes(library->savedFolder() / name);
        auto decoded = platform::ImageDecoder::decode(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        // Stops here on a failed decode, because the size checks below dereference the image.
        ASSERT_TRUE(decoded.image && decoded.image->bitmap);
        EXPECT_EQ(decoded.image->width(), 2);
        EXPECT_EQ(decoded.image->height(), 4);
    }
    // The saved pictures show in the picker like any other picture of the library.
    EXPECT_EQ(library->allAssetIdentifiers().size(), 2u);
}

TEST_F(PhotoLibrarySaving, VideosAreCopiedFromAPathOrAFileURLAndTheOriginalStays) {
    // The space has to be encoded in a file URL, so the save by URL finds the file only if the URL
    // is decoded again.
    const fs::path video = root / "data" / "user Videos" / "clip.mp4";
    fs::create_directories(video.parent_path());
    // The unnamed stream closes at the end of the statement, so the whole file is on disk before a
    // save reads it.
    std::ofstream(video, std::ios::binary) << std::string(200000, 'v');

    Saved byPath, byURL;
    library->saveVideo(video.string(), record(byPath));
    library->saveVideo(kit::URLCoding::fileURL(video), record(byURL));
    waitFor({&byPath, &byURL});

    EXPECT_TRUE(byPath.saved) << byPath.error;
    EXPECT_TRUE(byURL.saved) << byURL.error;
    const auto files = namesIn(library->savedFolder());
    // Both saves start from the same clip.mp4, so two files show that the second did not replace
    // the first.
    ASSERT_EQ(files.size(), 2u);
    for (const auto& name : files) {
        EXPECT_TRUE(name.ends_with(".mp4")) << name;
        EXPECT_EQ(readBytes(library->savedFolder() / name), std::string(200000, 'v'));
    }
    EXPECT_EQ(readBytes(video), std::string(200000, 'v'));
}

TEST_F(PhotoLibrarySaving, StoredPictureFilesAreCopiedAsTheyAre) {
    const fs::path picture = root / "PromptPhoto.jpg";
    // These bytes are not a JPEG, so a save that decoded and encoded the picture again could not
    // give the same 5000 bytes back.
    std::ofstream(picture, std::ios::binary) << std::string(5000, 'j');
    Saved byPath, byURL;
    library->saveImageFile(picture.string(), record(byPath));
    library->saveImageFile(kit::URLCoding::fileURL(picture), record(byURL));
    waitFor({&byPath, &byURL});
    EXPECT_TRUE(byPath.saved) << byPath.error;
    EXPECT_TRUE(byURL.saved) << byURL.error;
    EXPECT_TRUE(byPath.onMain && byURL.onMain);
    const auto files = namesIn(library->savedFolder());
    ASSERT_EQ(files.size(), 2u);
    for (const auto& name : files) {
        EXPECT_TRUE(name.ends_with(".jpg")) << name;
        EXPECT_EQ(readBytes(library->savedFolder() / name), std::string(5000, 'j'));
    }
}

TEST_F(PhotoLibrarySaving, FailedSavesSayWhyAndLeaveNothingBehind) {
    Saved missing, empty, blocked;
    library->saveVideo((root / "nowhere.mp4").string(), record(missing));
    library->saveImage(kit::Image(), record(empty));
    waitFor({&missing, &empty});
    EXPECT_FALSE(missing.saved);
    EXPECT_NE(missing.error.find("nowhere.mp4"), std::string::npos) << missing.error;
    EXPECT_FALSE(empty.saved);
    EXPECT_FALSE(empty.error.empty());
    EXPECT_TRUE(missing.onMain && empty.onMain);

    // A file where the folder should be: nothing can be written there, even by root.
    std::ofstream(library->savedFolder()) << "not a folder";
    // The blocking file can only be created if the two failed saves made no folder of that name.
    // Had they made one, this save would succeed and the test would fail.
    library->saveImage(turnedPicture(), record(blocked));
    waitFor({&blocked});
    EXPECT_FALSE(blocked.saved);
    EXPECT_NE(blocked.error.find(library->savedFolder().string()), std::string::npos) << blocked.error;
    // The one name left is the blocking file itself, so no partly written picture sits beside it.
    EXPECT_EQ(namesIn(root / "Pictures"), std::set<std::string>{"Lumo"});
}

TEST_F(PhotoLibrarySaving, ASaveAskedForJustBeforeTheLibraryGoesStillCompletes) {
    Saved saved;
    library->saveImage(turnedPicture(), record(saved));
    // Read before the reset, after which the pointer is null.
    const fs::path folder = library->savedFolder();
    // Drops the fixture's reference before the queue has run, so the completion has to arrive
    // without the test holding the library.
    library.reset();
    EXPECT_TRUE(queue->runUntil([&] { return saved.called; }, 30));
    EXPECT_TRUE(saved.saved) << saved.error;
    EXPECT_EQ(namesIn(folder).size(), 1u);
}

TEST(NewFileWriter, TakesTheFirstFreeNameAndNeverReplacesAFile) {
    const fs::path folder = fs::temp_directory_path() / ("lumo-newfile-test-" + kit::uuidString());
    fs::create_directories(folder);
    std::ofstream(folder / "shot.jpg") << "first";
    std::ofstream(folder / "shot_2.jpg") << "second";
    const std::array<std::uint8_t, 3> bytes{'n', 'e', 'w'};
    // With shot.jpg and shot_2.jpg taken, the next candidate is shot_3.jpg: the plain name comes
    // first and numbering starts at 2.
    auto result = NewFileWriter::write(folder, "shot", "jpg", bytes);
    ASSERT_TRUE(result.file) << result.error;
    EXPECT_EQ(*result.file, folder / "shot_3.jpg");
    EXPECT_EQ(readBytes(folder / "shot.jpg"), "first");
    EXPECT_EQ(readBytes(folder / "shot_2.jpg"), "second");
    EXPECT_EQ(readBytes(*result.file), "new");
    EXPECT_EQ(namesIn(folder).size(), 3u); // no temporary file left
    fs::remove_all(folder);
}

TEST(NewFileWriter, SystemErrorsBecomeReasonsAPersonUnderstands) {
    struct Case {
        int error;
        const char* says;
    };
    // ENOSPC and EDQUOT share one wording. EIO expects the system's own text, so a code without
    // special wording still gives a reason.
    constexpr std::array cases = {
        Case{ENOSPC, "not enough space"},      Case{EDQUOT, "not enough space"},
        Case{EACCES, "cannot be written"},     Case{EROFS, "read-only"},
        Case{ENOTDIR, "a file is in its way"}, Case{EIO, "Input/output error"},
    };
    for (const auto& c : cases) {
        const std::string reason = NewFileWriter::describe(c.error, "/home/me/Pictures/Lumo");
        EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
        EXPECT_NE(reason.find("/home/me/Pictures/Lumo"), std::string::npos) << reason;
    }
}

TEST_F(PhotoLibrarySaving, AccessIsGrantedUnlessTheSettingSaysOtherwise) {
    using Status = kit::PhotoAuthorizationStatus;
    struct Case {
        const char* setting;
        Status answer;
    };
    constexpr std::array cases = {
        Case{nullptr, Status::authorized},
        Case{"denied", Status::denied},
        Case{"restricted", Status::restricted},
        Case{"limited", Status::limited},
        Case{"notDetermined", Status::notDetermined},
        Case{"nonsense", Status::authorized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        // A null setting is stored as no value, which stands for a user who never set one. Unknown
        // text such as "nonsense" is treated the same way and gives authorized.
        kit::UserDefaults::standard().setObject(
            c.setting ? std::optional(kit::DefaultsValue(std::string(c.setting))) : std::nullopt,
            FolderPhotoLibrary::authorizationSetting);
        std::optional<Status> answer;
        library->requestAuthorization([&](Status status) { answer = status; });
        // The queue is not run in between, so the callback must have been called inside
        // requestAuthorization. An unanswered request leaves the optional empty and fails here.
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(PhotoLibrarySaving, ThePreviewOfAPictureIsItsFileAndUnknownPicturesHaveNone) {
    std::ofstream(root / "Pictures" / "me.jpg") << "jpeg";
    EXPECT_EQ(library->previewFile("me.jpg"), (root / "Pictures" / "me.jpg").string());
    // This path leads to the file that exists, so it can only be refused by looking at the
    // identifier, not by testing for the file.
    EXPECT_FALSE(library->previewFile("../Pictures/me.jpg"));
    EXPECT_FALSE(library->previewFile("missing.jpg"));
}

// The app's library is made before the window shows; it reads its folder setting (and so opens
// the preferences) only when first used, and then keeps that folder.
TEST_F(PhotoLibrarySaving, TheDefaultLibraryTakesItsFolderAtFirstUseAndKeepsIt) {
    // Made before the setting is stored, so a folder read in the constructor would miss it.
    FolderPhotoLibrary deferred;
    kit::UserDefaults::standard().setObject(kit::DefaultsValue((root / "Pictures").string()),
                                            "PhotoLibraryFolder");
    std::ofstream(root / "Pictures" / "me.jpg") << "jpeg";
    EXPECT_EQ(deferred.previewFile("me.jpg"), (root / "Pictures" / "me.jpg").string());
    kit::UserDefaults::standard().setObject(kit::DefaultsValue((root / "elsewhere").string()),
                                            "PhotoLibraryFolder");
    // The preview above was the first use and fixed the folder, so the later setting has no effect
    // on this object.
    EXPECT_EQ(deferred.folder(), root / "Pictures");
}

TEST(FolderPhotoLibraryDefaultFolder, TheDesktopsLocalisedPicturesFolderIsReadFromUserDirs) {
    const fs::path folder = fs::temp_directory_path() / ("lumo-userdirs-" + kit::uuidString());
    fs::create_directories(folder);
    struct Case {
        const char* line;
        std::optional<fs::path> pictures;
    };
    // $HOME is replaced by the home folder passed in, so "$HOME/Bilder" with /home/me gives
    // /home/me/Bilder, and an absolute path is taken as it is. A bare $HOME, a commented line and
    // another key each give no folder.
    const std::array cases = {
        Case{"XDG_PICTURES_DIR=\"$HOME/Bilder\"", fs::path("/home/me/Bilder")},
        Case{"XDG_PICTURES_DIR=\"/data/photos\"", fs::path("/data/photos")},
        Case{"XDG_PICTURES_DIR=\"$HOME\"", std::nullopt},
        Case{"# XDG_PICTURES_DIR=\"$HOME/Old\"", std::nullopt},
        Case{"XDG_VIDEOS_DIR=\"$HOME/Videos\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Opening the stream empties the file, so each case sees only its own line after the two
        // fixed ones.
        std::ofstream(folder / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                 << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                 << c.line << "\n";
        EXPECT_EQ(FolderPhotoLibrary::picturesFolderFromUserDirs(folder / "user-dirs.dirs", "/home/me"),
                  c.pictures);
    }
    EXPECT_FALSE(FolderPhotoLibrary::picturesFolderFromUserDirs(folder / "missing", "/home/me"));
    fs::remove_all(folder);
}
