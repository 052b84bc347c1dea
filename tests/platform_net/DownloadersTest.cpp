/*
 * Runs the curl downloader, the caching image loader and the JPEG writer against a loopback server
 * and a data folder made for each test. File downloads are awaited by blocking on a promise, so
 * their completions must not depend on the main queue being run. Image loads report on the main
 * queue instead, so the test has to run that queue while it waits. Failures matter as much as
 * successes here: a completion must arrive in both cases, with nothing in place of the file or
 * picture.
 */
#include "Kit/Dispatch/RunLoopMainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"
#include "LocalHttpServer.h"
#include "Lumo/FileManagerHelper.h"
#include "Platform/imaging/ImageDecoder.h"
#include "Platform/media/LibJpegWriter.h"
#include "Platform/net/CachedImageLoader.h"
#include "Platform/net/CurlFileDownloader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// without an exception.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DownloadersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The unique name keeps runs that overlap out of each other's files.
        root = fs::temp_directory_path() / ("lumo-net-test-" + kit::uuidString());
        fs::create_directories(root);
        // The tests find the documents and caches folders through kit::Paths, so it is pointed at
        // this test's folder before they start.
        kit::Paths::setDataDirectory(root);
        kit::UserDefaults::resetStandard();
        queue = std::make_shared<kit::RunLoopMainQueue>();
        kit::MainQueue::setMain(queue);
    }
    void TearDown() override {
        kit::FileDownloader::setShared(nullptr);
        // With an error code remove_all does not throw, so a leftover file cannot fail a test that
        // has passed.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // A real JPEG of the given size, as bytes.
    std::string jpegBytes(int width, int height) {
        kit::Bitmap bitmap = kit::Bitmap::black(width, height);
        // A pixel takes three bytes, so steps of three touch only the first channel.
        for (std::size_t i = 0; i < bitmap.rgb.size(); i += 3)
            bitmap.rgb[i] = 200; // red
        auto file = root / "sample.jpg";
        std::string error;
        // A fatal assertion cannot be used in a function that returns a value, so a failed write
        // is recorded and the bytes are returned anyway.
        EXPECT_TRUE(platform::LibJpegWriter().writeJPEG(bitmap, file, error)) << error;
        return readText(file);
    }

    // Downloads and answers what the completion saw in the temporary file (none when no file).
    std::optional<std::string> download(platform::CurlFileDownloader& downloader, const std::string& url) {
        std::promise<std::optional<std::string>> seen;
        // The text is read inside the completion because the temporary file does not outlast it.
        downloader.download(url, [&seen](const std::optional<fs::path>& file) {
            seen.set_value(file ? std::optional(readText(*file)) : std::nullopt);
        });
        // Taking the future after the download has started loses nothing: the promise keeps a
        // value that was set earlier.
        auto future = seen.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return future.get();
    }

    fs::path root;
    std::shared_ptr<kit::RunLoopMainQueue> queue;
    LocalHttpServer server;
};

} // namespace

TEST_F(DownloadersTest, FileDownloaderHandsOverTheBodyOrNothing) {
    auto downloader = std::make_shared<platform::CurlFileDownloader>();
    // A body this large arrives in many pieces, so the comparison also shows that they are joined
    // completely and in order.
    server.route("/v.mp4", {200, std::string(300000, 'v')});
    server.route("/broken", {500, "oops"});
    EXPECT_EQ(download(*downloader, server.url("/v.mp4")), std::string(300000, 'v'));
    // This path has no route, so the server answers 404. Both error answers carry a body, which
    // must not be handed over as a file.
    EXPECT_FALSE(download(*downloader, server.url("/missing")));
    EXPECT_FALSE(download(*downloader, server.url("/broken")));
    // An unsupported scheme must still run the completion, or the wait would time out.
    EXPECT_FALSE(download(*downloader, "ftp://127.0.0.1/x"));

    // The same address succeeded above with 300000 bytes, so only the limit can explain the
    // refusal.
    downloader->maximumBytes = 1000;
    EXPECT_FALSE(download(*downloader, server.url("/v.mp4")));

    // The temporary files are gone once the completions returned (the reset waits for them).
    downloader.reset();
    // is_empty throws for a folder that does not exist, so this also shows that the downloads went
    // through it.
    EXPECT_TRUE(fs::is_empty(kit::Paths::cachesDirectory() / "Downloads"));
}

TEST_F(DownloadersTest, FileURLsAreCopiedOnlyFromInsideTheDataFolder) {
    platform::CurlFileDownloader downloader;
    auto own = kit::Paths::documentsDirectory() / "A B" / "PromptPhoto.jpg";
    fs::create_directories(own.parent_path());
    std::ofstream(own) << "picture";
    // The folder on disk is named "A B", so the address works only if %20 is decoded before the
    // path is opened.
    auto encoded = "file://" + (kit::Paths::documentsDirectory() / "A%20B" / "PromptPhoto.jpg").string();
    EXPECT_EQ(download(downloader, encoded), "picture");

    auto outside = fs::temp_directory_path() / ("outside-" + kit::uuidString());
    std::ofstream(outside) << "secret";
    EXPECT_FALSE(download(downloader, "file://" + outside.string()));
    // As text this path begins inside the data folder, and only its ".." steps lead out. Comparing
    // the unresolved beginning would accept it.
    EXPECT_FALSE(
        download(downloader,
                 "file://" + (kit::Paths::documentsDirectory() / ".." / ".." / outside.filename()).string()));
    fs::remove(outside);
}

TEST_F(DownloadersTest, MediaStoreDownloadLandsInItsFolder) {
    kit::FileDownloader::setShared(std::make_shared<platform::CurlFileDownloader>());
    server.route("/video", {200, "mp4 bytes"});
    std::promise<bool> done;
    // The helper is a temporary, gone at the end of this statement, so the download must finish
    // without it.
    lumo::FileManagerHelper().downloadFile(
        server.url("/video"), "vid", lumo::MediaKind::video,
        [&done](bool ok, const std::optional<std::string>&) { done.set_value(ok); });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(future.get());
    // The file is read right after the completion, so it must be in its final place before success
    // is reported.
    EXPECT_EQ(readText(kit::Paths::documentsDirectory() / "userVideos" / "vid.mp4"), "mp4 bytes");
}

TEST_F(DownloadersTest, ImageLoaderDecodesCachesAndReportsFailures) {
    platform::CachedImageLoader loader;
    server.route("/pic.jpg", {200, jpegBytes(64, 48)});
    server.route("/text", {200, "<html>not a picture</html>"});
    server.route("/gone", {500, ""});

    struct Outcome {
        std::shared_ptr<const kit::Bitmap> image;
        std::string error;
        bool done = false;
    };
    // Turns the asynchronous load into a blocking call. The completion writes to a local by
    // reference, which works because the queue is run until `done` is set, on failure as well as
    // success.
    auto load = [&](const std::string& url) {
        Outcome outcome;
        loader.loadImage(url, [&outcome](std::shared_ptr<const kit::Bitmap> image, const std::string& error) {
            EXPECT_TRUE(kit::MainQueue::main().isCurrent());
            outcome = {image, error, true};
        });
        EXPECT_TRUE(queue->runUntil([&] { return outcome.done; }, 30));
        return outcome;
    };

    auto first = load(server.url("/pic.jpg"));
    ASSERT_TRUE(first.image) << first.error;
    EXPECT_EQ(first.image->width, 64);
    EXPECT_EQ(first.image->height, 48);
    // JPEG is lossy, so the stored 200 may come back slightly changed; 150 still tells red from
    // black.
    EXPECT_GT(first.image->pixel(10, 10)[0], 150); // still red
    EXPECT_TRUE(fs::exists(loader.cacheFile(server.url("/pic.jpg"))));
    auto second = load(server.url("/pic.jpg"));
    ASSERT_TRUE(second.image);
    EXPECT_EQ(server.hits("/pic.jpg"), 1); // the second came from the disk cache

    // Two kinds of failure: an answer with status 200 that is no picture, and a server error with
    // no body. Each must leave a message.
    for (const auto& path : {"/text", "/gone"}) {
        auto failed = load(server.url(path));
        EXPECT_FALSE(failed.image) << path;
        EXPECT_FALSE(failed.error.empty()) << path;
    }
    EXPECT_FALSE(load("not an address").image);
    EXPECT_FALSE(load("file:///etc/passwd").image);

    // A creation's own picture, by its file URL.
    auto own = kit::Paths::documentsDirectory() / "A B" / "PromptPhoto.jpg";
    fs::create_directories(own.parent_path());
    std::ofstream(own, std::ios::binary) << jpegBytes(16, 12);
    // Goes through the same escaped folder name as the downloader's test, but ends in decoded
    // pixels.
    auto local = load("file://" + (kit::Paths::documentsDirectory() / "A%20B" / "PromptPhoto.jpg").string());
    ASSERT_TRUE(local.image) << local.error;
    EXPECT_EQ(local.image->width, 16);
    EXPECT_FALSE(
        load("file://" + (kit::Paths::documentsDirectory() / ".." / ".." / "etc" / "passwd").string()).image);
}

TEST_F(DownloadersTest, JpegWriterWritesADecodablePictureAndReportsFailures) {
    platform::LibJpegWriter writer;
    std::string error;
    auto file = root / "out.jpg";
    ASSERT_TRUE(writer.writeJPEG(kit::Bitmap::black(30, 20), file, error)) << error;
    auto bytes = readText(file);
    auto header = platform::ImageDecoder::readHeader(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, platform::ImageDecoder::Format::jpeg);
    EXPECT_EQ(header->width, 30);

    // The parent folders do not exist and the writer is not expected to create them.
    EXPECT_FALSE(writer.writeJPEG(kit::Bitmap::black(30, 20), root / "no" / "such" / "dir.jpg", error));
    EXPECT_FALSE(error.empty());
    // A default bitmap has no pixels to encode, so it is refused even though the path itself is
    // writable.
    EXPECT_FALSE(writer.writeJPEG(kit::Bitmap{}, file, error));
}
