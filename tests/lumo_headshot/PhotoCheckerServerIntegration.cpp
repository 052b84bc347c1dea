// Ten selfies checked by the real detector, squared, uploaded to a real lumo-server and sent
// for training; then a further pack for the trained model.
#include "Lumo/headshot/PhotoChecker.h"

#include "Cloud/HttpCloud.h"
#include "Kit/Dispatch/RunLoopMainQueue.h"
#include "Platform/imaging/DlibFaceDetector.h"
#include "Platform/imaging/OpenCvImageProcessing.h"
#include "Platform/photos/FolderPhotoLibrary.h"
#include "tests/integration_cloud/ServerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using namespace lumo;

namespace {

// Holds the latest status of each request. The optionals stay empty until the first callback,
// which is what the waits below poll for, and a later status such as success replaces an earlier
// one.
class Watcher : public PhotoCheckerDelegate {
  public:
    void photoCheckDidAdvance(int) override { ++advances; }
    void photoCheckDidFinish(AssetCatalogStatus status, int count) override { finished = {status, count}; }
    void trainRequestStatusDidChange(TrainRequestStatus status) override { train = status; }
    void packRequestStatusDidChange(PackRequestStatus status) override { pack = status; }
    int advances = 0;
    std::optional<std::pair<AssetCatalogStatus, int>> finished;
    std::optional<TrainRequestStatus> train;
    std::optional<PackRequestStatus> pack;
};

// The image count is the part that matters later: the counts of the chosen models add up to the
// total in the pack document.
PickCategoryModel templateModel(const std::string& id, int images) {
    PickCategoryModel model;
    model.id = id;
    model.prompt = "studio portrait, soft light";
    model.negativePrompt = "blurry";
    model.seed = 42;
    model.imagesPerPrompt = images;
    return model;
}

// Makes an asynchronous read look synchronous by running the queue until the callback has filled
// the result. It gives nullopt on a timeout or an error. A document that isn't there can still
// come back as a snapshot with exists false, so callers check both.
std::optional<cloud::DocumentSnapshot> read(cloud::Client& client, kit::RunLoopMainQueue& queue,
                                            const std::string& path) {
    std::optional<cloud::Result<cloud::DocumentSnapshot>> out;
    client.getDocument(
        path, [&](cloud::Result<cloud::DocumentSnapshot> result) { out.emplace(std::move(result)); });
    if (!queue.runUntil([&] { return out.has_value(); }, 20) || !out->ok()) return std::nullopt;
    return out->value();
}

} // namespace

TEST(PhotoCheckerServer, TenSelfiesAreCheckedUploadedAndSentForTrainingThenANewPackIsAdded) {
    // Declared before the server so that it is destroyed after it: the server keeps its files
    // inside this folder.
    cloudtest::TemporaryDirectory folder;
    cloudtest::ServerProcess server(folder.path() / "server");
    auto queue = std::make_shared<kit::RunLoopMainQueue>();
    // Set as the main queue before the client and checker are made. Callbacks then run inside the
    // runUntil calls, on this thread, so the captured locals need no locking.
    kit::MainQueue::setMain(queue);

    cloud::HttpCloud::Options options;
    // The session is kept under the temporary folder, so this run doesn't pick up a sign-in from
    // another one.
    options.sessionFile = folder.path() / "client" / "session.json";
    auto client = std::make_shared<cloud::HttpCloud>(server.baseURL(), options);
    std::optional<cloud::Result<cloud::User>> user;
    client->signInAnonymously([&](cloud::Result<cloud::User> result) { user.emplace(std::move(result)); });
    ASSERT_TRUE(queue->runUntil([&] { return user.has_value(); }, 20));
    ASSERT_TRUE(user->ok()) << user->error().description();
    const std::string uid = user->value().uid;

    // Ten selfies in the user's library.
    const fs::path pictures = folder.path() / "Pictures";
    fs::create_directories(pictures);
    std::vector<kit::PhotoPickerResult> picked;
    // The same picture is copied ten times under different names, and each pick refers to its copy
    // by file name. The names must therefore match those in the folder the library is opened on.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "selfie-" + std::to_string(i) + ".jpg";
        fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "tests/platform_imaging/data/astronaut.jpg",
                      pictures / name);
        picked.push_back({name});
    }
    // The checker reaches photos, image processing and face detection through these shared
    // objects, so they are set before the run begins.
    kit::PhotoLibrary::setShared(std::make_shared<platform::FolderPhotoLibrary>(pictures));
    kit::ImageProcessing::setShared(std::make_shared<platform::OpenCvImageProcessing>());
    kit::FaceDetector::setShared(std::make_shared<platform::DlibFaceDetector>());

    PhotoChecker checker(client);
    auto watcher = std::make_shared<Watcher>();
    checker.delegate = watcher;
    // A run is set up in this order: load the picks, prepare, then start. The single
    // checkNextPhoto call is enough for the whole batch, as the ten advances below confirm.
    ASSERT_FALSE(checker.loadPickedPhotos(picked));
    checker.prepareRun();
    checker.checkNextPhoto();
    ASSERT_TRUE(queue->runUntil([&] { return watcher->finished.has_value(); }, 120));
    EXPECT_EQ(watcher->finished->first, AssetCatalogStatus::valid);
    EXPECT_EQ(watcher->advances, 10);
    // One address per accepted photo; these are also the addresses expected in the model document.
    ASSERT_EQ(checker.imageUrls->size(), 10u);

    checker.selectedGender = GenderTypes::female;
    checker.selectedModels = std::vector<PickCategoryModel>{templateModel("t1", 2), templateModel("t2", 1)};
    checker.startTraining();
    // Waits for either outcome, so a failed request ends the wait at once and is reported by the
    // assertion that follows, not by a timeout.
    ASSERT_TRUE(queue->runUntil(
        [&] {
            return watcher->train == TrainRequestStatus::success ||
                   watcher->train == TrainRequestStatus::failed;
        },
        60));
    ASSERT_EQ(watcher->train, TrainRequestStatus::success);
    // Copied now because the later pack request replaces resultedPackId, and the first value is
    // needed for comparison.
    const std::string modelId = checker.resultedModelId;
    const std::string firstPack = checker.resultedPackId;

    // The documents are written without waiting; read until they are there.
    std::optional<cloud::DocumentSnapshot> model, pack;
    // Success may be reported before the documents can be read, so both are fetched again, up to
    // 50 times. The optionals are tested before exists is read, since a failed read leaves them
    // empty.
    for (int attempt = 0; attempt < 50 && !(model && model->exists && pack && pack->exists); ++attempt) {
        model = read(*client, *queue, "userModels/" + uid + "/models/" + modelId);
        pack = read(*client, *queue, "userModels/" + uid + "/models/" + modelId + "/packs/" + firstPack);
    }
    ASSERT_TRUE(model && model->exists && pack && pack->exists);
    EXPECT_EQ(model->field("modelId"), cloud::Value(modelId));
    EXPECT_EQ(model->field("userId"), cloud::Value(uid));
    EXPECT_EQ(model->field("gender"), cloud::Value("female"));
    EXPECT_EQ(model->field("imageUrls").asStringList(), *checker.imageUrls);
    EXPECT_TRUE(model->fields.count("modelDate"));
    // The two templates ask for 2 and 1 images, which makes 3.
    EXPECT_EQ(pack->field("totalImageCount"), cloud::Value(3));
    EXPECT_EQ(pack->field("promptIds").asStringList(), (std::vector<std::string>{"t1", "t2"}));

    checker.packSelectedModelId = modelId;
    checker.packSelectedModel = std::vector<PickCategoryModel>{templateModel("t3", 2)};
    checker.startNewPack();
    ASSERT_TRUE(queue->runUntil(
        [&] {
            return watcher->pack == PackRequestStatus::success || watcher->pack == PackRequestStatus::failed;
        },
        60));
    ASSERT_EQ(watcher->pack, PackRequestStatus::success);
    // Each pack needs its own identifier; a repeated one would point to the first pack's document
    // under the same model.
    EXPECT_NE(checker.resultedPackId, firstPack);
    std::optional<cloud::DocumentSnapshot> second;
    for (int attempt = 0; attempt < 50 && !(second && second->exists); ++attempt)
        second = read(*client, *queue,
                      "userModels/" + uid + "/models/" + modelId + "/packs/" + checker.resultedPackId);
    ASSERT_TRUE(second && second->exists);
    EXPECT_EQ(second->field("promptIds").asStringList(), (std::vector<std::string>{"t3"}));

    // These are shared across the process, so they are cleared to keep later tests from using a
    // photo library tied to this test's folder.
    kit::PhotoLibrary::setShared(nullptr);
    kit::ImageProcessing::setShared(nullptr);
    kit::FaceDetector::setShared(nullptr);
}
