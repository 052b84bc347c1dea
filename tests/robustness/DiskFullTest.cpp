// Writes that find the disk full: the failure is reported, what was stored before is intact, and
// nothing stops. The disk is a small tmpfs mounted for the test (root only; the test skips itself
// where it cannot mount).
#include "../server/RawHttp.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Testing/TestDevice.h"
#include "Lumo/art/CreationHistory.h"
#include "Platform/media/LibJpegWriter.h"
#include "Server/Server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

namespace {

// A 4 MiB tmpfs, unmounted at the end; `fill` takes every free byte.
class SmallDisk {
  public:
    // Leaves mounted_ false when either the folder or the mount cannot be made, so the test can
    // skip itself instead of filling the real disk.
    SmallDisk() {
        // mkdtemp() writes the chosen name over the X characters, so it needs a string it may
        // change.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-full-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        path_ = pattern;
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=4m") == 0;
    }
    // Unmounts before deleting, because a mount point cannot be removed while it is in use.
    // MNT_DETACH lets the unmount succeed even if something still has a file open there.
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    [[nodiscard]] bool mounted() const { return mounted_; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    void fill() {
        int fd = ::open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        std::string block(4096, 'f');
        // Whole blocks go first because they are quick. The loop ends when a write stores nothing,
        // and the single bytes after it use up a rest smaller than a block.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    // Deleting the filler gives its space back at once, since fill() has closed its descriptor. An
    // open one would keep the space taken.
    void free() { std::filesystem::remove(path_ / "filler"); }

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

// A macro and not a function, because GTEST_SKIP() returns from the function it stands in, and
// that has to be the test itself.
#define REQUIRE_SMALL_DISK(disk)                                                                             \
    if (!(disk).mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)"

// 256 KiB, large enough that a write cannot fit into space a store already holds, yet small beside
// the 4 MiB disk.
std::string big(char c) {
    return std::string(256 * 1024, c);
}

} // namespace

TEST(DiskFull, PreferencesAndTheHistoryReportTheFailureAndKeepWhatWasStored) {
    SmallDisk disk;
    REQUIRE_SMALL_DISK(disk);
    // The folder is set before the standard preferences are reset, so that the instance used from
    // here on belongs to the small disk.
    kit::Paths::setDataDirectory(disk.path());
    kit::UserDefaults::resetStandard();
    auto queue = kit::ManualMainQueue::install();
    auto& defaults = kit::UserDefaults::standard();
    auto& history = lumo::CreationHistory::shared();
    history.resetForTesting();
    lumo::MyPhotoPrompt kept;
    kept.photoId = "kept";
    kept.promptPhotoUrl = "file:///kept.jpg";
    kept.promptText = "the creation made before the disk filled";
    history.promptList = {kept};
    history.savePromptList();
    ASSERT_TRUE(defaults.setObject(std::string("before"), "firstDownloadPhoto"));

    disk.fill();
    kit::LogCapture log;
    // Writes to a key that already has a value, so the check further down shows that a failed
    // write leaves the old one in place.
    EXPECT_FALSE(defaults.setObject(big('x'), "firstDownloadPhoto"));
    EXPECT_TRUE(log.contains("Preferences: could not save \"firstDownloadPhoto\": "));
    // The list in memory now has two entries, while the disk still holds the one saved earlier.
    history.promptList.push_back(kept);
    history.promptList.back().photoId = "new";
    history.promptList.back().promptText = big('t');
    history.savePromptList();
    EXPECT_TRUE(log.contains("Error when saving prompt items"));

    EXPECT_EQ(defaults.stringForKey("firstDownloadPhoto"), "before");
    // Loading replaces the list in memory. Without it the size would still be 2 and would say
    // nothing about what is stored.
    history.loadPromptList();
    ASSERT_EQ(history.promptList.size(), 1u) << "the stored history is the one saved before";
    EXPECT_EQ(history.promptList[0].photoId, "kept");

    disk.free();
    EXPECT_TRUE(defaults.setObject(std::string("after"), "firstDownloadPhoto")) << "writes work again";
    // Both objects are shared by the whole process. They are reset while the disk is still
    // mounted, so a later test does not go on with a store on a disk that is gone.
    history.resetForTesting();
    kit::UserDefaults::resetStandard();
}

TEST(DiskFull, ACreationPictureThatCannotBeWrittenIsReported) {
    SmallDisk disk;
    REQUIRE_SMALL_DISK(disk);
    platform::LibJpegWriter writer;
    kit::Bitmap picture;
    picture.width = 512;
    picture.height = 512;
    picture.rgb.resize(512 * 512 * 3);
    // Varied values compress badly, which gives the JPEG a real size. The first ones are 0, 138
    // and 25, as 7919 % 251 is 138 and 15838 % 251 is 25.
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = static_cast<std::uint8_t>((i * 7919) % 251);
    std::string error;
    ASSERT_TRUE(writer.writeJPEG(picture, disk.path() / "before.jpg", error)) << error;
    // Taken before the disk fills, to show afterwards that the failed write of new.jpg did not
    // touch the earlier picture.
    auto sizeBefore = std::filesystem::file_size(disk.path() / "before.jpg");
    disk.fill();
    EXPECT_FALSE(writer.writeJPEG(picture, disk.path() / "new.jpg", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::filesystem::file_size(disk.path() / "before.jpg"), sizeBefore);
}

TEST(DiskFull, TheServerAnswersUnavailableKeepsEarlierDataAndServesOn) {
    SmallDisk disk;
    REQUIRE_SMALL_DISK(disk);
    server::ServerOptions options;
    options.dataFolder = disk.path() / "server";
    server::Server server(options);
    auto port = server.start();
    using servertest::request;
    // The uid becomes part of both paths, because a user may write only below their own id.
    auto signIn = nlohmann::json::parse(request(port, "POST", "/v1/accounts:signInAnonymously").body);
    std::string uid = signIn["uid"], token = signIn["token"];
    const std::string doc = "/v1/documents/userModels/" + uid + "/models/m1";
    const std::string object = "/v1/storage/" + uid + "/selfie.jpg";
    ASSERT_EQ(request(port, "PUT", doc, token, R"({"fields":{"status":1}})").status, 200);
    ASSERT_EQ(request(port, "PUT", object, token, "the first bytes", "image/jpg").status, 200);

    disk.fill();
    // The padding makes the document too large for the full disk. The status changes from 1 to 2
    // in the same write, so a write that was half applied would show.
    auto write = request(port, "PUT", doc, token, R"({"fields":{"status":2,"pad":")" + big('p') + "\"}}");
    EXPECT_EQ(write.status, 503) << write.body;
    EXPECT_NE(write.body.find("UNAVAILABLE"), std::string::npos) << write.body;
    // Goes to the path of the earlier object, so a server that emptied the old file before writing
    // the new one would fail the check below.
    auto upload = request(port, "PUT", object, token, big('b'), "image/jpg");
    EXPECT_EQ(upload.status, 503) << upload.body;

    auto stored = nlohmann::json::parse(request(port, "GET", doc, token).body);
    // Compares the whole field map: neither the new status nor the padding may have been stored.
    EXPECT_EQ(stored["fields"], nlohmann::json({{"status", 1}})) << "the earlier document is intact";
    EXPECT_EQ(request(port, "GET", object, token).body, "the first bytes") << "the earlier object is intact";
    EXPECT_EQ(request(port, "GET", "/healthz").status, 200);

    disk.free();
    // The same server takes writes again without a restart once there is room.
    EXPECT_EQ(request(port, "PUT", doc, token, R"({"fields":{"status":3}})").status, 200);
    EXPECT_EQ(request(port, "PUT", object, token, "new bytes", "image/jpg").status, 200);
    EXPECT_EQ(request(port, "GET", object, token).body, "new bytes");
    server.stop();
}
