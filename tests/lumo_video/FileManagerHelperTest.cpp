/*
 * Exercises the local media store against folders on disk and a fake downloader that holds
 * requests until the test ends them. A test starts a lookup, download, deletion or folder
 * creation, ends pending transfers with finish or failNext, and then compares the disk, the
 * recorded outcomes or the log. Between the start of a download and its end the target file is not
 * in place yet, and several tests use that gap to delete or create it.
 */
#include "Lumo/FileManagerHelper.h"

#include "Kit/Foundation/Log.h"
#include "Kit/Testing/FakeFileDownloader.h"
#include "Kit/Testing/TestDevice.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lumo;
namespace fs = std::filesystem;

namespace {

class FileManagerHelperTest : public ::testing::Test {
  protected:
    void TearDown() override { kit::FileDownloader::setShared(nullptr); }
    // Writes without going through the helper. The temporary stream is destroyed at the end of its
    // statement, which flushes and closes the file before the next check looks at it.
    void put(const std::string& folder, const std::string& name, const std::string& content = "x") {
        fs::create_directories(documents() / folder);
        std::ofstream(documents() / folder / name) << content;
    }
    fs::path documents() const { return kit::Paths::documentsDirectory(); }
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TestDevice device;
    FileManagerHelper files;
    std::shared_ptr<kit::FakeFileDownloader> downloader = kit::FakeFileDownloader::install();
};

} // namespace

TEST_F(FileManagerHelperTest, LookupsFindExactNamesOfTheirKindOnly) {
    EXPECT_FALSE(files.localFileURL("abc", MediaKind::video));
    EXPECT_FALSE(files.fileExists("abc", MediaKind::photo));
    EXPECT_FALSE(fs::exists(documents() / "userVideos")); // looking creates nothing

    put("userVideos", "abc.mp4");
    EXPECT_EQ(files.localFileURL("abc", MediaKind::video), documents() / "userVideos" / "abc.mp4");
    EXPECT_TRUE(files.fileExists("abc", MediaKind::video));
    EXPECT_FALSE(files.fileExists("abc", MediaKind::photo));
    // Case counts even where the file system itself ignores it: there a bare existence check for
    // ABC.mp4 would find abc.mp4.
    EXPECT_FALSE(files.fileExists("ABC", MediaKind::video));
    EXPECT_FALSE(files.localFileURL("ab", MediaKind::video));
}

TEST_F(FileManagerHelperTest, DownloadCreatesTheFolderAndMovesTheFileIntoPlace) {
    std::vector<std::pair<bool, std::optional<std::string>>> outcomes;
    files.downloadFile(
        "https://cdn.test/v.mp4", "vid-1", MediaKind::video,
        [&](bool ok, const std::optional<std::string>& error) { outcomes.emplace_back(ok, error); });
    EXPECT_TRUE(fs::is_directory(documents() / "userVideos"));
    EXPECT_EQ(downloader->requestedUrls(), std::vector<std::string>{"https://cdn.test/v.mp4"});
    downloader->finish("movie bytes");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].first);
    EXPECT_EQ(read(documents() / "userVideos" / "vid-1.mp4"), "movie bytes");

    // Present already: nothing is downloaded and the completion is not called.
    files.downloadFile(
        "https://cdn.test/v.mp4", "vid-1", MediaKind::video,
        [&](bool ok, const std::optional<std::string>& error) { outcomes.emplace_back(ok, error); });
    EXPECT_EQ(downloader->pendingCount(), 0u);
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(FileManagerHelperTest, DownloadsOfOneFileAreJoinedAndEveryOutcomeIsReported) {
    std::vector<std::pair<bool, std::optional<std::string>>> outcomes;
    auto record = [&](bool ok, const std::optional<std::string>& error) { outcomes.emplace_back(ok, error); };
    files.downloadFile("https://cdn.test/a.jpg", "pic", MediaKind::photo, record);
    // Same id and kind but another address: joining goes by the target file, so b.jpg is not
    // requested and its caller shares the fate of a.jpg.
    files.downloadFile("https://cdn.test/b.jpg", "pic", MediaKind::photo, record);
    files.downloadFile("https://cdn.test/c.jpg", "other", MediaKind::photo, record);
    EXPECT_EQ(downloader->requestedUrls(),
              (std::vector<std::string>{"https://cdn.test/a.jpg", "https://cdn.test/c.jpg"}));
    // Requests end in the order they were made: finish serves a.jpg and so tells two callers,
    // failNext then hits c.jpg, which gives the three outcomes true, true, false.
    downloader->finish("first");
    downloader->failNext();
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(outcomes[0].first);
    EXPECT_TRUE(outcomes[1].first) << "the joined request is told too";
    EXPECT_FALSE(outcomes[2].first);
    EXPECT_EQ(outcomes[2].second, "The download failed.");
    EXPECT_EQ(read(documents() / "PromptPhoto" / "pic.jpg"), "first");
    EXPECT_FALSE(fs::exists(documents() / "PromptPhoto" / "other.jpg"));

    // A file that appeared meanwhile is never replaced.
    outcomes.clear();
    files.downloadFile("https://cdn.test/d.jpg", "late", MediaKind::photo, record);
    // Created after the download began, so the check at the start cannot have seen it; the move
    // into place has to notice it, report failure and log.
    put("PromptPhoto", "late.jpg", "kept");
    kit::LogCapture log;
    downloader->finish("second");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].first);
    EXPECT_FALSE(log.lines().empty());
    EXPECT_EQ(read(documents() / "PromptPhoto" / "late.jpg"), "kept");
}

TEST_F(FileManagerHelperTest, AFileDeletedWhileItDownloadsDoesNotArriveAfterwards) {
    std::vector<bool> outcomes;
    auto record = [&](bool ok, const std::optional<std::string>&) { outcomes.push_back(ok); };
    files.downloadFile("https://cdn.test/v.mp4", "doomed", MediaKind::video, record);
    files.deleteVideoFile("doomed");
    files.downloadFile("https://cdn.test/p.jpg", "gone", MediaKind::photo, record);
    // Returns false because no file was there to remove, yet the call must still stop the pending
    // download, although it is made on the class and not through the helper object.
    EXPECT_FALSE(FileManagerHelper::removeCreationFiles("gone"));
    downloader->finish("video bytes");
    downloader->finish("picture bytes");
    EXPECT_EQ(outcomes, (std::vector<bool>{false, false}));
    EXPECT_FALSE(fs::exists(documents() / "userVideos" / "doomed.mp4"));
    EXPECT_FALSE(fs::exists(documents() / "PromptPhoto" / "gone.jpg"));

    // A later download of the same file works again.
    files.downloadFile("https://cdn.test/v.mp4", "doomed", MediaKind::video, record);
    // The deletion must apply to the download it interrupted and not linger against the id.
    downloader->finish("video bytes");
    EXPECT_EQ(read(documents() / "userVideos" / "doomed.mp4"), "video bytes");
}

TEST_F(FileManagerHelperTest, UnsafeNamesAreNeverWritten) {
    for (const char* id : {"../escape", "a/b", "..", ""}) {
        files.downloadFile("https://cdn.test/x", id, MediaKind::video, {});
    }
    EXPECT_EQ(downloader->pendingCount(), 0u);
    kit::LogCapture log;
    put("userVideos", "keep.mp4");
    // Joined to the folder, this id leads back to the very keep.mp4 written above, so a delete
    // that merely built the path would succeed. The file surviving shows that the id itself is
    // refused.
    files.deleteVideoFile("../userVideos/keep");
    EXPECT_TRUE(fs::exists(documents() / "userVideos" / "keep.mp4"));
    EXPECT_TRUE(log.contains("file delete error"));
}

TEST_F(FileManagerHelperTest, FolderCreationAndVideoDeletionLogAsExpected) {
    kit::LogCapture log;
    files.createMediaFolder("userVideos");
    EXPECT_TRUE(fs::is_directory(documents() / "userVideos"));
    files.createMediaFolder("userVideos");
    EXPECT_TRUE(log.contains("file is available"));

    files.deleteVideoFile("missing");
    EXPECT_TRUE(log.contains("file delete error"));
    put("userVideos", "gone.mp4");
    // The capture still holds the error for the missing file, so searching it could not prove
    // silence; comparing the line count can.
    auto before = log.lines().size();
    files.deleteVideoFile("gone");
    EXPECT_FALSE(fs::exists(documents() / "userVideos" / "gone.mp4"));
    EXPECT_EQ(log.lines().size(), before); // success is silent
}

TEST(FileManagerHelperDeathTest, MissingDocumentsFolderStopsNamingTheSource) {
    // The threadsafe style starts the test binary afresh for the child process, and the changed
    // data directory stays in that child. The expected text is searched for in its standard error.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            kit::Paths::setDataDirectory("/proc/lumo-no-such-folder");
            (void)FileManagerHelper().fileExists("x", MediaKind::video);
        },
        "Lumo/FileManagerHelper");
}
