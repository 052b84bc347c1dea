/*
 * Loads the picked photos on a few threads, then walks them one at a time: checkNextPhoto tests a
 * photo, refuse or accept and upload settle it, and the index moves on until endRun judges the
 * selection. Queued steps and upload callbacks carry the run number they started under and do
 * nothing once run_ has moved on. prepareRun sets the counters and checkNextPhoto starts the walk.
 * startTraining sends the addresses the walk collected, while startNewPack needs only a model that
 * already exists.
 */
#include "Lumo/headshot/PhotoChecker.h"

#include "Cloud/Client.h"
#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Services/FaceDetector.h"
#include "Kit/Services/ImageProcessing.h"
#include "Kit/Services/PhotoLibrary.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <thread>

namespace lumo {

namespace {

// Both requests send this list as "prompts", one map per model in the given order; an empty vector
// gives an empty list.
cloud::Value promptEntries(const std::vector<PickCategoryModel>& models) {
    cloud::Value::List entries;
    for (const auto& model : models)
        entries.push_back(
            cloud::Value::Map{{"id", model.id},
                              {"prompt", model.prompt},
                              {"negativePrompt", model.negativePrompt},
                              {"seed", static_cast<long long>(model.seed)},
                              {"imagesPerPrompt", static_cast<long long>(model.imagesPerPrompt)}});
    return entries;
}

cloud::Value stringList(const std::vector<std::string>& texts) {
    cloud::Value::List list(texts.begin(), texts.end());
    return list;
}

// An identifier from a reply becomes one segment of a document path: it must not be able to
// name another path.
bool isPathSegment(const std::string& text) {
    // With "a/b" as the model identifier, the document path would gain a level and name something
    // else. A text such as "a..b" passes, because it is still one plain segment.
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos;
}

// readReply hands this out only after its checks, so the code that builds paths and documents uses
// both texts as they are.
struct ReplyBody {
    std::string userId;
    std::string modelId;
};

// The reply's "body" with the texts "userId" and "modelId" (and "packId" when asked), naming
// the signed-in user; none for any other shape.
std::optional<ReplyBody> readReply(const cloud::Value& data, const std::string& uid, bool needsPackId) {
    // The shape is tested from the outside in: data must be a map before "body" is looked up, and
    // body must be one before its fields are read.
    if (!data.isMap() || data.asMap().empty()) return std::nullopt;
    const cloud::Value& body = data["body"];
    if (!body.isMap() || !body["userId"].isString() || !body["modelId"].isString()) return std::nullopt;
    // The pack identifier only has to be present as text. It is not copied into the result, and
    // the callers keep using the one they generated for the request.
    if (needsPackId && !body["packId"].isString()) return std::nullopt;
    ReplyBody reply{body["userId"].asString(), body["modelId"].asString()};
    // Documents are written under these identifiers: they must be this user's and plain segments.
    if (reply.userId != uid || !isPathSegment(reply.modelId)) return std::nullopt;
    return reply;
}

// The first pack of a training and later packs both start from these fields. Status 1 falls in the
// range that PackFailure describes as work in progress. Three models asking for 4, 4 and 8 images
// give a total of 16 and three prompt identifiers.
cloud::Fields packDocument(const ReplyBody& reply, const std::vector<PickCategoryModel>& models,
                           const std::string& date) {
    std::int64_t total = 0;
    cloud::Value::List promptIds;
    for (const auto& model : models) {
        total += model.imagesPerPrompt;
        promptIds.push_back(model.id);
    }
    return {{"modelId", reply.modelId},
            {"userId", reply.userId},
            {"status", 1},
            {"packDate", date},
            {"totalImageCount", static_cast<long long>(total)},
            {"promptIds", promptIds}};
}

std::string nowText() {
    return kit::documentDateString(std::chrono::system_clock::now());
}

} // namespace

PhotoChecker::PhotoChecker(std::shared_ptr<cloud::Client> client) : client_(std::move(client)) {}

// The static is built without a client, so uploads and requests fail until setClient has been
// called.
PhotoChecker& PhotoChecker::shared() {
    static PhotoChecker checker;
    return checker;
}

// No client, no user and an empty uid all give the same empty answer, so a caller that gets a
// value may use client_ without testing it again.
std::optional<std::string> PhotoChecker::signedInUid() const {
    if (!client_) return std::nullopt;
    auto user = client_->currentUser();
    if (!user || user->uid.empty()) return std::nullopt;
    return user->uid;
}

// --- Selection ---

void PhotoChecker::clearSelection() {
    ++run_;
    fetchedAssets.clear();
    refusedPhotos.clear();
    assetCount = 0;
    invalidAssetIndexes.clear();
    validAssetIndexes.clear();
    currentRunCount = 0;
    imageUrls = std::vector<std::string>{};
}

// Keeps fetchedAssets and counts it afresh, which matters after a partly failed load or
// resetAfterRejection, since both leave assetCount at 0. It starts nothing itself; the walk begins
// with checkNextPhoto.
void PhotoChecker::prepareRun() {
    ++run_;
    refusedPhotos.clear();
    invalidAssetIndexes.clear();
    validAssetIndexes.clear();
    currentRunCount = 0;
    assetCount = int(fetchedAssets.size());
    // Every photo of the selection is checked and uploaded again, so URLs of an earlier run
    // would only send the same photos twice.
    imageUrls = std::vector<std::string>{};
}

// Leaves fetchedAssets and refusedPhotos alone. While assetCount is 0, checkNextPhoto would go
// straight to endRun, so prepareRun has to come before another walk.
void PhotoChecker::resetAfterRejection() {
    ++run_;
    assetCount = 0;
    invalidAssetIndexes.clear();
    validAssetIndexes.clear();
    currentRunCount = 0;
    imageUrls = std::vector<std::string>{};
}

bool PhotoChecker::loadPickedPhotos(const std::vector<kit::PhotoPickerResult>& results) {
    clearSelection();
    std::vector<std::string> identifiers;
    // A result without an identifier cannot be looked up in the library. It is left out and does
    // not count as a failed load.
    for (const auto& result : results)
        if (result.assetIdentifier) identifiers.push_back(*result.assetIdentifier);

    auto library = kit::PhotoLibrary::shared();
    auto processing = kit::ImageProcessing::shared();
    // Without these services nothing can be loaded, which is a failure only if there was something
    // to load.
    if (!library || !processing) return !identifiers.empty();

    kit::PhotoLibraryRequestOptions options;
    options.maximumLongSide = workingLongSide;
    options.networkAccessAllowed = true;
    const std::vector<std::string> assets = library->fetchAssets(identifiers);
    // Reading and decoding is most of an import's wait, and the photos do not depend on each
    // other: the cores share them, and the caller still gets them all, in the order picked.
    // The face search is the other half: it comes along when the detector allows it.
    std::vector<std::optional<AssetModel>> loaded(assets.size());
    auto detector = kit::FaceDetector::shared();
    // Dropping the detector here leaves each photo's faces unset, and faceTest then searches
    // during the check run instead.
    if (detector && !detector->searchesConcurrently()) detector.reset();
    // The shared counter deals out each index exactly once, so no two threads write the same slot
    // of loaded, and a photo keeps its place whichever thread finishes first.
    std::atomic<std::size_t> next{0};
    auto load = [&] {
        for (std::size_t i = next++; i < assets.size(); i = next++) {
            // The catch sits inside the thread's own loop because an exception leaving a thread's
            // function would end the process.
            try {
                auto image = library->requestImage(assets[i], options);
                auto upright = image ? processing->uprightImage(*image) : std::nullopt;
                // The slot stays empty, and the loop after the threads counts that as a failure.
                if (!upright) continue;
                AssetModel model{assets[i], std::move(*upright)};
                if (detector && model.asset.hasBitmap()) model.faces = detector->detectFaces(model.asset);
                loaded[i] = std::move(model);
            } catch (const std::exception& error) { // out of memory for one photo fails that photo
                kit::log(std::string("Could not load a picked photo: ") + error.what());
                loaded[i].reset();
            }
        }
    };
    {
        // At least two, so one photo's file is read while another decodes even on one core; at most
        // four: each photo in flight holds its file, its picture and the search's scratch memory.
        const std::size_t threadCount =
            std::min<std::size_t>(assets.size(), std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
        // The jthread destructors join at the end of this block, so every slot is final before
        // loaded is read below. The calling thread is part of the count: with four, three helpers
        // start and load() also runs here; with one photo no helper starts. A core count of 0,
        // meaning unknown, is raised to two.
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < threadCount; ++t)
            helpers.emplace_back(load);
        load();
    }
    bool failed = false;
    for (auto& asset : loaded) {
        if (asset)
            fetchedAssets.push_back(std::move(asset));
        else
            failed = true;
    }
    // After a failure assetCount stays at the 0 that clearSelection set, although the photos that
    // did load are kept. prepareRun counts them if the run goes ahead.
    if (!failed) assetCount = int(fetchedAssets.size());
    return failed;
}

// --- The check run ---

void PhotoChecker::checkNextPhoto() {
    // Photos without a picture are stepped over here rather than by recursion.
    while (true) {
        kit::log("CurrentCount " + std::to_string(currentRunCount) +
                 ",assetCount: " + std::to_string(assetCount));
        if (currentRunCount >= assetCount) {
            endRun();
            return;
        }
        const auto index = std::size_t(currentRunCount);
        // assetCount is a separate public field, so the index is also tested against the vector
        // itself. A photo stepped over here enters neither index list and is not reported to the
        // delegate.
        if (index >= fetchedAssets.size() || !fetchedAssets[index] ||
            !fetchedAssets[index]->asset.hasBitmap()) {
            ++currentRunCount;
            continue;
        }
        break;
    }
    const AssetModel& asset = *fetchedAssets[std::size_t(currentRunCount)];
    // The task queued below needs its own copy, because fetchedAssets may have been replaced by
    // the time it runs.
    const kit::Image picture = asset.asset;
    const std::uint64_t run = run_;
    // Only the kind of the result is used. The crop proves that a single face can be cut out, but
    // accept receives the whole picture.
    const FaceCropResult result = faceTest(asset, faceMargin);
    if (result.kind != FaceCropResult::Kind::success) {
        using Reason = RefusedPhoto::Reason;
        refuse(result.kind == FaceCropResult::Kind::multipleFaces ? Reason::multipleFaces
               : result.kind == FaceCropResult::Kind::failure     ? Reason::unreadable
                                                                  : Reason::noFace);
        scheduleAdvance(run);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    kit::MainQueue::main().async([this, alive, picture, run] {
        // The order of the two tests matters: run_ is a member and may be read only once alive
        // shows that the checker still exists.
        if (alive.lock() && run == run_) accept(picture, run);
    });
}

FaceCropResult PhotoChecker::faceTest(const AssetModel& photo, double margin) const {
    // An unset faces means that loading did not search, and only then is the detector run now. A
    // search that found nothing is set but empty, and is not repeated.
    return photo.faces ? faceTest(photo.asset, margin, *photo.faces) : faceTest(photo.asset, margin);
}

FaceCropResult PhotoChecker::faceTest(const kit::Image& image, double margin) const {
    auto detector = kit::FaceDetector::shared();
    // checkNextPhoto turns this kind into the reason unreadable, not noFace, because nobody has
    // looked for a face.
    if (!detector) return FaceCropResult::failure("No face detector is available.");
    return faceTest(image, margin, detector->detectFaces(image));
}

FaceCropResult PhotoChecker::faceTest(const kit::Image& image, double margin,
                                      const kit::FaceDetection& detection) const {
    // The error is tested first, since a failed search may also come without faces and would
    // otherwise pass for a photo with nobody in it.
    if (detection.error) return FaceCropResult::failure(*detection.error);
    if (detection.faces.empty()) return FaceCropResult::notFound();
    if (detection.faces.size() >= 2) return FaceCropResult::multipleFaces();
    // Exactly one face is left at this point. If it cannot be cropped, the answer is the same as
    // for no face.
    const kit::ImageRect rect = faceCropRect(detection.faces, image.width(), image.height(), margin);
    auto processing = kit::ImageProcessing::shared();
    auto crop = processing ? processing->croppedImage(image, rect) : std::nullopt;
    if (!crop) return FaceCropResult::notFound();
    return FaceCropResult::success(std::move(*crop));
}

// One face at x 0.4, y 0.5, width 0.2 and height 0.3 in a 1000 by 1000 picture becomes x 400, y
// 200, 200 by 300. With margin 250 the result is x 150, y -50, 700 by 800. Nothing is clamped, so
// the rectangle can reach outside the picture. The early return for no faces also avoids dividing
// by zero.
kit::ImageRect PhotoChecker::faceCropRect(const std::vector<kit::FaceObservation>& faces, double width,
                                          double height, double margin) {
    if (faces.empty()) return {};
    double sumX = 0, sumY = 0, sumW = 0, sumH = 0;
    double minX = std::numeric_limits<double>::max();
    for (const auto& face : faces) {
        const double w = face.width * width;
        const double h = face.height * height;
        const double x = face.x * width;
        const double y = (1 - face.y) * height - h; // to a top-left origin
        sumX += x, sumY += y, sumW += w, sumH += h;
        minX = std::min(minX, x);
    }
    const double n = double(faces.size());
    const double avgX = sumX / n, avgY = sumY / n, avgW = sumW / n, avgH = sumH / n;
    // With several faces the margin grows by the distance from the average left edge to the
    // leftmost one: edges at 100 and 300 average 200, so margin 250 gives 350. For one face that
    // distance is 0.
    const double offset = margin + avgX - minX;
    return {avgX - offset, avgY - offset, avgW + 2 * offset, avgH + 2 * offset};
}

void PhotoChecker::accept(const kit::Image& picture, std::uint64_t run) {
    auto processing = kit::ImageProcessing::shared();
    auto square = processing ? processing->aspectFitSquare(picture, squareSide) : std::nullopt;
    if (!square) {
        refuse(RefusedPhoto::Reason::unreadable);
        scheduleAdvance(run);
        return;
    }
    // Entered before the upload begins, so the count logged by uploadFinished already includes
    // this photo.
    validAssetIndexes.push_back(currentRunCount);
    upload(*square, run);
}

// Works on currentRunCount, so it has to be called before the index moves on. The photo is copied
// into refusedPhotos, which lets it outlast the trimming of fetchedAssets in endRun.
void PhotoChecker::refuse(RefusedPhoto::Reason reason) {
    invalidAssetIndexes.push_back(currentRunCount);
    const auto index = std::size_t(currentRunCount);
    if (index < fetchedAssets.size() && fetchedAssets[index])
        refusedPhotos.push_back({*fetchedAssets[index], reason});
}

// Makes two requests in turn, first storing the bytes and then asking for their address. While the
// checker exists, each outcome ends in uploadFinished; a path that skipped it would leave the run
// standing at this photo.
void PhotoChecker::upload(const kit::Image& square, std::uint64_t run) {
    const auto uid = signedInUid();
    auto processing = kit::ImageProcessing::shared();
    auto data = uid && processing ? processing->jpegData(square, 1.0) : std::nullopt;
    // Missing data stands for no user, no image processing or a failed encoding alike. Past this
    // test uid holds a value, and therefore client_ is set too.
    if (!data) {
        uploadFinished(std::nullopt, run);
        return;
    }
    const std::string path = *uid + "/" + kit::uuidString() + ".jpg";
    std::weak_ptr<bool> alive = alive_;
    auto client = client_;
    client->upload(path, std::move(*data), "image/jpg",
                   [this, alive, client, path, run](std::optional<cloud::Error> error) {
                       if (!alive.lock()) return;
                       if (error) {
                           kit::log(error->description());
                           uploadFinished(std::nullopt, run);
                           return;
                       }
                       client->downloadURL(path, [this, alive, run](cloud::Result<std::string> url) {
                           if (!alive.lock()) return;
                           if (!url || url.value().empty())
                               uploadFinished(std::nullopt, run);
                           else
                               uploadFinished(url.value(), run);
                       });
                   });
}

void PhotoChecker::uploadFinished(std::optional<std::string> url, std::uint64_t run) {
    // An upload that lands after the selection was cleared or a new run began belongs to nobody.
    if (run != run_) return;
    if (url) {
        if (!imageUrls) imageUrls = std::vector<std::string>{};
        imageUrls->push_back(*url);
        // The address's query holds the object's access token: it stays out of the console.
        kit::log("Uploaded Image count: " + std::to_string(validAssetIndexes.size()) + " " +
                 url->substr(0, url->find('?')));
        scheduleAdvance(run);
        return;
    }
    // The delegate hears of the photo before it is entered as refused, and the next photo is then
    // taken directly instead of through the queue.
    if (auto target = currentDelegate()) target->photoCheckDidAdvance(currentRunCount);
    if (run != run_) return; // the delegate reset the selection
    refuse(RefusedPhoto::Reason::notUploaded);
    ++currentRunCount;
    checkNextPhoto();
}

// Queuing the step lets the stack unwind between photos and gives other work on the main queue its
// turn.
void PhotoChecker::scheduleAdvance(std::uint64_t run) {
    std::weak_ptr<bool> alive = alive_;
    kit::MainQueue::main().async([this, alive, run] {
        if (alive.lock() && run == run_) advance();
    });
}

// The report comes before the increment, so it names the photo just settled: for the third photo
// the delegate gets 2, and currentRunCount then becomes 3.
void PhotoChecker::advance() {
    const std::uint64_t run = run_;
    if (auto target = currentDelegate()) target->photoCheckDidAdvance(currentRunCount);
    if (run != run_) return; // the delegate reset the selection
    ++currentRunCount;
    checkNextPhoto();
}

// A valid selection needs both no refusals and enough addresses. Eight uploads with nothing
// refused pass; seven with nothing refused are invalid with a count of 0; nine with one refusal
// are invalid with a count of 1.
void PhotoChecker::endRun() {
    const std::size_t urlCount = imageUrls ? imageUrls->size() : 0;
    if (invalidAssetIndexes.empty() && urlCount >= minimumUploadCount) {
        assetCatalogStatus = AssetCatalogStatus::valid;
        if (auto target = currentDelegate()) target->photoCheckDidFinish(AssetCatalogStatus::valid, 0);
        return;
    }
    imageUrls = std::vector<std::string>{};
    std::vector<std::optional<AssetModel>> accepted;
    // The indexes are positions in the old vector, so the photos are gathered before it is
    // replaced. With 0, 2 and 3 valid, the new vector holds them at 0 to 2, and validAssetIndexes
    // no longer matches it until the run is reset.
    for (int index : validAssetIndexes)
        if (index >= 0 && std::size_t(index) < fetchedAssets.size())
            accepted.push_back(fetchedAssets[std::size_t(index)]);
    fetchedAssets = std::move(accepted);
    assetCatalogStatus = AssetCatalogStatus::invalid;
    if (auto target = currentDelegate())
        target->photoCheckDidFinish(AssetCatalogStatus::invalid, int(invalidAssetIndexes.size()));
}

// --- Requests ---

void PhotoChecker::setTrainRequestStatus(TrainRequestStatus status) {
    // Stored before the delegate is told, so a screen that reads the field during the call finds
    // the new value. setPackRequestStatus keeps the same order.
    trainRequestStatus = status;
    if (auto target = currentDelegate()) target->trainRequestStatusDidChange(status);
}

void PhotoChecker::setPackRequestStatus(PackRequestStatus status) {
    packRequestStatus = status;
    if (auto target = currentDelegate()) target->packRequestStatusDidChange(status);
}

// Fails at once without a signed-in user, a gender or a list of models; an empty list passes.
// Whether there are enough addresses is decided in endRun, not here.
void PhotoChecker::startTraining() {
    const auto uid = signedInUid();
    if (!uid || !selectedGender || !selectedModels) {
        setTrainRequestStatus(TrainRequestStatus::failed);
        return;
    }
    setTrainRequestStatus(TrainRequestStatus::started);

    // The callback works on copies, so the documents describe what was sent even if a screen
    // changes the selection meanwhile. The run number plays no part here: clearing the selection
    // does not drop the reply.
    const std::vector<std::string> images = imageUrls.value_or(std::vector<std::string>{});
    const std::vector<PickCategoryModel> models = *selectedModels;
    const GenderTypes gender = *selectedGender;
    const std::string packId = kit::uuidString();
    cloud::Value::Map data{{"userId", *uid},
                           {"packId", packId},
                           {"userType", gender == GenderTypes::male ? "man" : "woman"},
                           {"images", stringList(images)},
                           {"prompts", promptEntries(models)}};
    std::weak_ptr<bool> alive = alive_;
    auto client = client_;
    client->call(
        "sendTrain", data,
        [this, alive, client, uid, packId, images, models, gender](cloud::Result<cloud::Value> reply) {
            if (!alive.lock()) return;
            if (!reply) {
                kit::log("Error when starting train queue: " + reply.error().description());
                setTrainRequestStatus(TrainRequestStatus::failed);
                return;
            }
            const auto body = readReply(reply.value(), *uid, false);
            if (!body) {
                setTrainRequestStatus(TrainRequestStatus::failed);
                return;
            }
            const std::string date = nowText();
            const std::string modelPath = "userModels/" + body->userId + "/models/" + body->modelId;
            client->mergeDocument(modelPath, {{"modelId", body->modelId},
                                              {"userId", body->userId},
                                              {"gender", genderText(gender)},
                                              {"status", 1},
                                              {"modelDate", date},
                                              {"imageUrls", stringList(images)}});
            // The pack's document lies below the model's, under the identifier sent with the
            // request. The result fields are filled before success is set, because the delegate is
            // called from inside that setter and may read them.
            client->mergeDocument(modelPath + "/packs/" + packId, packDocument(*body, models, date));
            resultedModelId = body->modelId;
            resultedPackId = packId;
            // The new model is the user's model from now on: later packs are made with it, as
            // after a launch that found it.
            packSelectedModelId = body->modelId;
            packSelectedGender = gender;
            setTrainRequestStatus(TrainRequestStatus::success);
        });
}

// Despite their similar names, packSelectedModel is the list of chosen categories and
// packSelectedModelId names the trained model to use. Both must be set, though the list may be
// empty.
void PhotoChecker::startNewPack() {
    const auto uid = signedInUid();
    if (!uid || !packSelectedModel || !packSelectedModelId) {
        setPackRequestStatus(PackRequestStatus::failed);
        return;
    }
    setPackRequestStatus(PackRequestStatus::started);

    const std::vector<PickCategoryModel> models = *packSelectedModel;
    const std::string packId = kit::uuidString();
    cloud::Value::Map data{{"userId", *uid},
                           {"modelId", *packSelectedModelId},
                           {"packId", packId},
                           {"prompts", promptEntries(models)}};
    std::weak_ptr<bool> alive = alive_;
    auto client = client_;
    client->call("sendTrainPack", data,
                 [this, alive, client, uid, packId, models](cloud::Result<cloud::Value> reply) {
                     if (!alive.lock()) return;
                     if (!reply) {
                         kit::log("Error when starting new pack queue: " + reply.error().description());
                         setPackRequestStatus(PackRequestStatus::failed);
                         return;
                     }
                     // Unlike the training reply, this one must also carry a "packId".
                     const auto body = readReply(reply.value(), *uid, true);
                     if (!body) {
                         setPackRequestStatus(PackRequestStatus::failed);
                         return;
                     }
                     resultedModelId = body->modelId;
                     resultedPackId = packId;
                     // Only the pack's document is written; the model's own document,
                     // packSelectedModelId and packSelectedGender stay as they were.
                     client->mergeDocument("userModels/" + body->userId + "/models/" + body->modelId +
                                               "/packs/" + packId,
                                           packDocument(*body, models, nowText()));
                     setPackRequestStatus(PackRequestStatus::success);
                 });
}

} // namespace lumo
