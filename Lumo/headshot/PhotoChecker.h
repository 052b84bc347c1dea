#pragma once

#include "Kit/Services/FaceObservation.h"
#include "Kit/Services/ImageRect.h"
#include "Kit/Services/PhotoPickerResult.h"
#include "Lumo/headshot/AssetCatalogStatus.h"
#include "Lumo/headshot/AssetModel.h"
#include "Lumo/headshot/FaceCropResult.h"
#include "Lumo/headshot/GenderTypes.h"
#include "Lumo/headshot/PackRequestStatus.h"
#include "Lumo/headshot/PhotoCheckerDelegate.h"
#include "Lumo/headshot/PickCategoryModel.h"
#include "Lumo/headshot/RefusedPhoto.h"
#include "Lumo/headshot/TrainRequestStatus.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cloud {
class Client;
}

namespace lumo {

// The headshot studio's engine: holds the picked selfies, checks them one at a time for exactly
// one face, squares and uploads the accepted ones, and sends the training and new-pack requests.
// The studio's screens read and write its fields directly. Main queue only.
class PhotoChecker {
  public:
    // Side of the square pictures that are uploaded.
    static constexpr int squareSide = 1024;
    // Pictures are loaded no larger than this on their longer side: the uploaded square is no
    // larger, and face boxes are relative to the picture, so nothing the user gets changes, while
    // fifteen loaded photos take a few megabytes each instead of tens.
    static constexpr int workingLongSide = 1024;
    // Pixels of margin around the face for the face test's crop.
    static constexpr double faceMargin = 250;
    // A selection must bring at least this many uploaded photos to be valid.
    static constexpr std::size_t minimumUploadCount = 8;

    explicit PhotoChecker(std::shared_ptr<cloud::Client> client = nullptr);

    // The one checker of the process, created on first use.
    static PhotoChecker& shared();

    // The backend client used for uploads and requests; without one nobody is signed in.
    void setClient(std::shared_ptr<cloud::Client> client) { client_ = std::move(client); }

    // --- State, read and written by the studio's screens ---
    std::vector<std::optional<AssetModel>> fetchedAssets;
    int assetCount = 0;
    int currentRunCount = 0;
    std::vector<int> invalidAssetIndexes;
    std::vector<int> validAssetIndexes;
    // The photos the last run did not use, in selection order, with the reason. They stay after
    // a rejection has dropped them from the selection, until a new run or a new selection.
    std::vector<RefusedPhoto> refusedPhotos;
    std::optional<std::vector<std::string>> imageUrls = std::vector<std::string>{};
    std::optional<std::vector<PickCategoryModel>> selectedModels = std::vector<PickCategoryModel>{};
    std::string resultedModelId;
    std::string resultedPackId;
    std::optional<std::vector<PickCategoryModel>> packSelectedModel = std::vector<PickCategoryModel>{};
    std::optional<std::string> packSelectedModelId;
    std::optional<GenderTypes> packSelectedGender;
    std::weak_ptr<PhotoCheckerDelegate> delegate;
    AssetCatalogStatus assetCatalogStatus = AssetCatalogStatus::valid;
    std::optional<GenderTypes> selectedGender;
    TrainRequestStatus trainRequestStatus = TrainRequestStatus::started;
    PackRequestStatus packRequestStatus = PackRequestStatus::started;

    // --- Operations ---

    // One step of the check run; every step ends by taking the next, until the run finishes.
    void checkNextPhoto();
    // Forgets the selection and the run. Work of a run still in flight is dropped when it lands.
    void clearSelection();
    // Readies a new run over `fetchedAssets`, starting from an empty URL list.
    void prepareRun();
    // After a rejected selection was acknowledged: the accepted photos stay, the run is reset.
    void resetAfterRejection();
    // Fills `fetchedAssets` from the library with the picker's results, upright. Answers whether
    // any photo failed to load. The photos load side by side; when the face detector allows it,
    // their faces are searched for in the same pass, and the check run then uses those answers.
    bool loadPickedPhotos(const std::vector<kit::PhotoPickerResult>& results);
    // Sends "sendTrain" with `imageUrls`, `selectedGender` and `selectedModels`.
    void startTraining();
    // Sends "sendTrainPack" for `packSelectedModelId` with `packSelectedModel`.
    void startNewPack();

    // The face test on an upright picture, with `margin` pixels around the face.
    [[nodiscard]] FaceCropResult faceTest(const kit::Image& image, double margin) const;
    // The same with the faces already found in that picture.
    [[nodiscard]] FaceCropResult faceTest(const kit::Image& image, double margin,
                                          const kit::FaceDetection& detection) const;
    // A loaded photo's face test: with the faces found while it loaded, when there are some.
    [[nodiscard]] FaceCropResult faceTest(const AssetModel& photo, double margin) const;
    // The crop rectangle for detected faces (boxes normalised, origin lower left) in a picture
    // of width × height pixels; top-left origin. For one face: its box widened by `margin`.
    [[nodiscard]] static kit::ImageRect faceCropRect(const std::vector<kit::FaceObservation>& faces,
                                                     double width, double height, double margin);

  private:
    void accept(const kit::Image& picture, std::uint64_t run);
    // The photo being checked is not used, for `reason`.
    void refuse(RefusedPhoto::Reason reason);
    void upload(const kit::Image& square, std::uint64_t run);
    void uploadFinished(std::optional<std::string> url, std::uint64_t run);
    void advance();
    void scheduleAdvance(std::uint64_t run);
    void endRun();
    void setTrainRequestStatus(TrainRequestStatus status);
    void setPackRequestStatus(PackRequestStatus status);
    [[nodiscard]] std::optional<std::string> signedInUid() const;
    [[nodiscard]] std::shared_ptr<PhotoCheckerDelegate> currentDelegate() const { return delegate.lock(); }

    std::shared_ptr<cloud::Client> client_;
    // Bumped whenever the selection or the run is reset, so that a face test, upload or URL of an
    // earlier run that lands late is dropped instead of counting in the new one.
    std::uint64_t run_ = 0;
    // Lets late completions notice that the checker itself is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lumo
