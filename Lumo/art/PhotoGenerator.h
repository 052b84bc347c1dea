#pragma once

#include "Lumo/art/MyPhotoPrompt.h"
#include "Lumo/art/PhotoGeneratorDelegate.h"
#include "Lumo/art/PhotoStyle.h"
#include "Lumo/art/RatioMeasure.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace cloud {
class Client;
class Value;
} // namespace cloud

namespace kit {
struct Bitmap;
}

namespace lumo {

// Turns the user's prompt into a picture ("imageGenerator") and a picture into an enlarged copy
// ("upscale"): calls the backend, fetches the picture, writes it as JPEG into a folder of its
// own, records it in the creation history and tells the delegate. Main queue only. Every request
// ends with exactly one of didGenerateImage, didGenerateUpscale or didFailToGenerateImage.
class PhotoGenerator : public std::enable_shared_from_this<PhotoGenerator> {
  public:
    static PhotoGenerator& shared();
    // A generator of its own (tests); the app uses shared().
    static std::shared_ptr<PhotoGenerator> make(std::shared_ptr<cloud::Client> client);

    // The backend the requests go to; the program sets it once at start.
    void setClient(std::shared_ptr<cloud::Client> client) { client_ = std::move(client); }

    std::weak_ptr<PhotoGeneratorDelegate> delegate;
    RatioMeasure selectedRatio = RatioMeasure::first;
    // The last picture this generator stored in this run.
    std::optional<std::string> oldUniqueId;
    int scale = 2;
    std::string currentUserPrompt;
    std::optional<PhotoStyle> currentSelectedStyle;
    bool generationErrorWithVanGoghStyle = false;

    // Sets the prompt and tells the delegate.
    void updatePrompt(const std::string& text);
    void announceStyleChange();
    // Queue the request on the main queue and return at once.
    void generate();
    // `replacedPhotoId` names the creation the enlarged copy replaces in the history (the one
    // whose picture is at `address`); none replaces nothing.
    void upscale(const std::string& address, std::optional<std::string> replacedPhotoId);

    // The folder `name` in the documents directory, created when missing; none when it cannot be made.
    [[nodiscard]] static std::optional<std::filesystem::path> creationFolder(const std::string& name);
    // The absolute file URL text of a local file (percent-encoded as a URL must be).
    [[nodiscard]] static std::string fileURLString(const std::filesystem::path& file);

    // The payloads, as sent (exposed for the screens' previews and the tests).
    [[nodiscard]] std::string composedPrompt() const;

  private:
    PhotoGenerator() = default;

    void requestImage();
    void requestUpscale(const std::string& address, const std::optional<std::string>& replacedPhotoId);
    void storeGeneratedPicture(const std::shared_ptr<const kit::Bitmap>& image, const std::string& loadError,
                               const Result& result, const std::string& promptText);
    void storeUpscaledPicture(const std::shared_ptr<const kit::Bitmap>& image, const std::string& loadError,
                              const std::string& address, const std::optional<std::string>& replacedPhotoId);
    // A fetched picture written as a new creation's file.
    struct StoredPicture {
        std::string photoId;
        std::filesystem::path file;
    };
    // The steps every fetched picture takes: it came, it gets a creation folder of its own, its JPEG
    // is written. On a failure the delegate is told and nothing is answered; the log names the
    // picture as `fetched` or `written` say ("generated image", "prompt photo to folder").
    std::optional<StoredPicture> writePicture(const std::shared_ptr<const kit::Bitmap>& image,
                                              const std::string& loadError, const std::string& fetched,
                                              const std::string& written);
    void send(const PhotoGeneratorOutput& output);

    std::shared_ptr<cloud::Client> client_;
};

} // namespace lumo
