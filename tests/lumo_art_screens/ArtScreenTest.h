#pragma once

// The screen fixture with the art engines wired to it: the shared photo and video generators
// talk to the test's MemoryCloud and start from their launch values, pictures are written by a
// fake JPEG writer, downloads wait for the test, and the creation history starts empty.

#include "tests/common/ScreenTest.h"

#include "Kit/Testing/FakeFileDownloader.h"
#include "Kit/Testing/FakeJpegWriter.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/video/VideoGenerator.h"

#include <chrono>
#include <fstream>

namespace lumo::testing {

class ArtScreenTest : public ScreenTest {
  protected:
    ArtScreenTest() {
        jpeg = kit::FakeJpegWriter::install();
        downloads = kit::FakeFileDownloader::install();
        CreationHistory::shared().resetForTesting();
        resetGenerators();
        PhotoGenerator::shared().setClient(cloud);
        // A backend that publishes no queue position, unless a test queues an answer.
        cloud->onCall("queuePosition", [](const cloud::Value&) -> cloud::Result<cloud::Value> {
            return cloud::Error::notFound("no such function");
        });
        VideoGenerator::shared().setClient(cloud);
    }
    ~ArtScreenTest() override {
        resetGenerators();
        PhotoGenerator::shared().setClient(nullptr);
        VideoGenerator::shared().setClient(nullptr);
        CreationHistory::shared().resetForTesting();
        kit::JpegWriter::setShared(nullptr);
        kit::FileDownloader::setShared(nullptr);
    }

    static void resetGenerators() {
        auto& photo = PhotoGenerator::shared();
        photo.delegate.reset();
        photo.selectedRatio = RatioMeasure::first;
        photo.oldUniqueId.reset();
        photo.scale = 2;
        photo.currentUserPrompt.clear();
        photo.currentSelectedStyle.reset();
        photo.generationErrorWithVanGoghStyle = false;
        auto& video = VideoGenerator::shared();
        video.delegate.reset();
        video.userGeneratedVideos.clear();
        video.setCurrentUserPrompt("");
    }

    // The "imageGenerator" reply for a picture at `address`.
    static cloud::Value imageReply(const std::string& address) {
        return cloud::Value(cloud::Value::Map{{"resultImage", address}});
    }
    static cloud::Value upscaleReply(const std::string& address) {
        return cloud::Value(cloud::Value::Map{{"body", cloud::Value::Map{{"resultImage", address}}}});
    }

    // A stored creation as the generator makes it: its folder with the picture, its copy in the
    // media store, its history record.
    MyPhotoPrompt storedCreation(const std::string& prompt = "a red fox", bool upscaled = false) {
        MyPhotoPrompt item;
        item.photoId = kit::uuidString();
        auto folder = kit::Paths::documentsDirectory() / item.photoId;
        std::filesystem::create_directories(folder);
        writeFile(folder / "PromptPhoto.jpg", "jpeg");
        item.promptPhotoUrl = PhotoGenerator::fileURLString(folder / "PromptPhoto.jpg");
        item.promptText = prompt;
        item.result = Result{upscaled ? "" : "https://backend.test/" + item.photoId + ".png"};
        item.upscaled = upscaled;
        item.createDate = std::chrono::system_clock::now();
        CreationHistory::shared().addPrompt(item);
        queue->runUntilIdle();
        return item;
    }
    static void writeFile(const std::filesystem::path& file, const std::string& content) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    [[nodiscard]] static std::filesystem::path mediaCopy(const std::string& photoId) {
        return kit::Paths::documentsDirectory() / "PromptPhoto" / (photoId + ".jpg");
    }

    // The screen on top of the window's navigation stack.
    template <typename T> [[nodiscard]] std::shared_ptr<T> topAs() const {
        return std::dynamic_pointer_cast<T>(top());
    }

    std::shared_ptr<kit::FakeJpegWriter> jpeg;
    std::shared_ptr<kit::FakeFileDownloader> downloads;
};

} // namespace lumo::testing
