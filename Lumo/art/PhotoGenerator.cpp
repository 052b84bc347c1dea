/*
 * Turns the prompt, style and ratio into a picture through a cloud call, loads the result, writes
 * it as a JPEG into its own folder, records it in the creation history and tells the delegate.
 * Upscaling takes the same path from an existing picture's address and then removes the creation
 * it replaces. Both start on the main queue and continue in callbacks that hold weak pointers, so
 * the chain ends quietly once the generator is gone. Failures on either path reach the delegate as
 * the same output, except a first Van Gogh failure, which leads to another request.
 */
#include "Lumo/art/PhotoGenerator.h"

#include "Cloud/Client.h"
#include "Cloud/Json.h"
#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/URLCoding.h"
#include "Kit/Services/ImageLoader.h"
#include "Kit/Services/JpegWriter.h"
#include "Lumo/FileManagerHelper.h"
#include "Lumo/art/CreationHistory.h"

#include <chrono>

namespace lumo {

namespace {

constexpr const char* kPictureFile = "PromptPhoto.jpg";

// The reply's data must be a map whose "resultImage" is a text; anything else is a decoding error.
std::optional<std::string> decodeResultImage(const cloud::Value& map, std::string& error) {
    if (!map.isMap()) {
        error = "The data couldn’t be read because it isn’t in the correct format.";
        return std::nullopt;
    }
    // Decoding goes through the JSON text, as the reply would reach a JSON decoder.
    auto parsed = cloud::json::parseValue(cloud::json::dump(map), &error);
    if (!parsed) return std::nullopt;
    const auto& value = (*parsed)["resultImage"];
    // Null is tested before the type, so an absent value gets its own message instead of a type
    // mismatch.
    if (value.isNull()) {
        error = "keyNotFound: No value associated with key \"resultImage\".";
        return std::nullopt;
    }
    if (!value.isString()) {
        error = "typeMismatch: Expected to decode String for key \"resultImage\" but found " +
                std::string(cloud::Value::typeName(value.type())) + " instead.";
        return std::nullopt;
    }
    return value.asString();
}

} // namespace

// The instance is owned by a shared_ptr because weak_from_this gives an empty pointer otherwise,
// and the queued work would then do nothing.
PhotoGenerator& PhotoGenerator::shared() {
    static std::shared_ptr<PhotoGenerator> instance(new PhotoGenerator());
    return *instance;
}

// Gives a separate generator with its own client, owned by a shared_ptr for the same reason as the
// shared one.
std::shared_ptr<PhotoGenerator> PhotoGenerator::make(std::shared_ptr<cloud::Client> client) {
    std::shared_ptr<PhotoGenerator> generator(new PhotoGenerator());
    generator->setClient(std::move(client));
    return generator;
}

// The delegate is held weakly; once it is gone, outputs are dropped.
void PhotoGenerator::send(const PhotoGeneratorOutput& output) {
    if (auto listener = delegate.lock()) listener->handleOutput(output);
}

// Takes effect at once, unlike generate: the prompt is stored first, so a delegate that reads it
// back sees the new text.
void PhotoGenerator::updatePrompt(const std::string& text) {
    currentUserPrompt = text;
    send(PhotoGeneratorOutput::promptDidChange(currentUserPrompt));
}

void PhotoGenerator::announceStyleChange() {
    kit::log("Current selected style is: " +
             (currentSelectedStyle ? currentSelectedStyle->styleName : "none"));
    send(PhotoGeneratorOutput::didSelectStyle());
}

// The request is built when the queued block runs, so it uses the prompt, style and ratio held
// then, not those at the time of the call.
void PhotoGenerator::generate() {
    kit::MainQueue::main().async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->requestImage();
    });
}

// The address and id are copied into the block, as the caller's reference may no longer be valid
// when it runs.
void PhotoGenerator::upscale(const std::string& address, std::optional<std::string> replacedPhotoId) {
    kit::MainQueue::main().async(
        [weak = weak_from_this(), address, replacedPhotoId = std::move(replacedPhotoId)] {
            if (auto self = weak.lock()) self->requestUpscale(address, replacedPhotoId);
        });
}

// The style's text is appended without a separator: "a cat" with a style text of ", in oil" gives
// "a cat, in oil".
std::string PhotoGenerator::composedPrompt() const {
    return currentSelectedStyle ? currentUserPrompt + currentSelectedStyle->stylePrompt : currentUserPrompt;
}

// Returns the named folder under the documents directory, creating it if needed, or none when
// there is no such directory or creation fails. The error_code overloads report file system
// failures as a value instead of throwing.
std::optional<std::filesystem::path> PhotoGenerator::creationFolder(const std::string& name) {
    auto documents = kit::Paths::documentsDirectory();
    if (documents.empty()) return std::nullopt;
    auto folder = documents / name;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return folder;
    std::filesystem::create_directories(folder, error);
    if (error) {
        kit::log(error.message());
        return std::nullopt;
    }
    return folder;
}

// The path is made absolute first, so the stored URL does not depend on the working directory.
std::string PhotoGenerator::fileURLString(const std::filesystem::path& file) {
    return kit::URLCoding::fileURL(std::filesystem::absolute(file));
}

void PhotoGenerator::requestImage() {
    // Taken once and carried through the callbacks, so the record holds the prompt that was sent
    // even if the user edits it while waiting.
    const std::string promptText = composedPrompt();
    int modelId = currentSelectedStyle ? rawValue(currentSelectedStyle->modelType) : 1;
    // The flag is used up here and lives on as isFallback. When a Van Gogh request fails, the flag
    // is set and this method is queued again; that run clears the flag and sends modelId 1. If it
    // fails too, isFallback is true and the failure is reported, so the retry cannot loop.
    const bool isFallback = generationErrorWithVanGoghStyle;
    if (isFallback) {
        generationErrorWithVanGoghStyle = false;
        modelId = 1;
    }
    cloud::Value::Map payload{{"prompt", promptText},
                              {"width", ratioWidth(selectedRatio)},
                              {"height", ratioHeight(selectedRatio)},
                              {"modelId", modelId}};
    kit::log("modelId : " + std::to_string(modelId));
    kit::log(cloud::json::dump(payload));
    if (!client_) {
        send(PhotoGeneratorOutput::didFailToGenerateImage("No backend is configured"));
        return;
    }
    client_->call(
        "imageGenerator", payload,
        [weak = weak_from_this(), promptText, isFallback](cloud::Result<cloud::Value> reply) {
            auto self = weak.lock();
            if (!self) return;
            if (!reply) {
                kit::log("Error when calling imageGenerator: " + reply.error().description());
                // One fallback request to the default model at most.
                if (!isFallback && self->currentSelectedStyle &&
                    self->currentSelectedStyle->modelType == AIModels::vanGoghDiffusion) {
                    // Set before generate, since the queued run reads it. Nothing is sent to the
                    // delegate yet; it hears the outcome of the second request.
                    self->generationErrorWithVanGoghStyle = true;
                    self->generate();
                    return;
                }
                self->send(PhotoGeneratorOutput::didFailToGenerateImage(reply.error().description()));
                return;
            }
            std::string error;
            auto address = decodeResultImage(*reply, error);
            if (!address) {
                kit::log("Error when decoding function result: " + error);
                self->send(PhotoGeneratorOutput::didFailToGenerateImage(error));
                return;
            }
            Result result{*address};
            // The reply carries just an address, so the picture is loaded in a second step. A load
            // failure is not handled here but in writePicture, which receives the error text.
            kit::ImageLoader::shared().loadImage(
                result.resultImage, [weak, result, promptText](std::shared_ptr<const kit::Bitmap> image,
                                                               const std::string& loadError) {
                    if (auto self = weak.lock())
                        self->storeGeneratedPicture(image, loadError, result, promptText);
                });
        });
}

// Shared by both paths: checks the bitmap, makes a folder and writes the file. When it returns
// none, the failure has already been sent, so callers simply return. The last two parameters only
// word the log lines.
std::optional<PhotoGenerator::StoredPicture>
PhotoGenerator::writePicture(const std::shared_ptr<const kit::Bitmap>& image, const std::string& loadError,
                             const std::string& fetched, const std::string& written) {
    if (!image || image->empty()) {
        std::string error = loadError.empty() ? "The picture could not be fetched" : loadError;
        kit::log("Error when fetching " + fetched + ": " + error);
        send(PhotoGeneratorOutput::didFailToGenerateImage(error));
        return std::nullopt;
    }
    // A fresh UUID serves as both record id and folder name, so a creation's files can later be
    // found from its id alone.
    StoredPicture stored{kit::uuidString(), {}};
    auto folder = creationFolder(stored.photoId);
    if (!folder) {
        send(PhotoGeneratorOutput::didFailToGenerateImage("The creation folder could not be made"));
        return std::nullopt;
    }
    stored.file = *folder / kPictureFile;
    std::string error;
    if (!kit::JpegWriter::shared().writeJPEG(*image, stored.file, error)) {
        kit::log("Error when writing " + written + ": " + error);
        send(PhotoGeneratorOutput::didFailToGenerateImage(error));
        return std::nullopt;
    }
    return stored;
}

// The file is written first, then the record is added, then the delegate is told, so a handler
// finds both the picture and its history entry in place.
void PhotoGenerator::storeGeneratedPicture(const std::shared_ptr<const kit::Bitmap>& image,
                                           const std::string& loadError, const Result& result,
                                           const std::string& promptText) {
    auto stored = writePicture(image, loadError, "generated image", "prompt photo to folder");
    if (!stored) return;
    const auto& [photoId, file] = *stored;
    oldUniqueId = photoId;
    MyPhotoPrompt record;
    record.photoId = photoId;
    record.promptPhotoUrl = fileURLString(file);
    record.promptText = promptText;
    record.result = result;
    record.upscaled = false;
    record.createDate = std::chrono::system_clock::now();
    CreationHistory::shared().addPrompt(record);
    send(PhotoGeneratorOutput::didGenerateImage(result, record));
    // A copy for My Arts' share and save actions; nobody waits for it.
    kit::MainQueue::main().async([url = record.promptPhotoUrl, photoId] {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (url.rfind("file://", 0) != 0) return;
        FileManagerHelper().downloadFile(url, photoId, MediaKind::photo, {});
    });
}

// The replaced id is not part of the payload; it travels through the callbacks until
// storeUpscaledPicture needs it.
void PhotoGenerator::requestUpscale(const std::string& address,
                                    const std::optional<std::string>& replacedPhotoId) {
    cloud::Value::Map payload{{"imageUrl", address}, {"faceEnhance", false}, {"scale", scale}};
    if (!client_) {
        send(PhotoGeneratorOutput::didFailToGenerateImage("No backend is configured"));
        return;
    }
    client_->call(
        "upscale", payload, [weak = weak_from_this(), replacedPhotoId](cloud::Result<cloud::Value> reply) {
            auto self = weak.lock();
            if (!self) return;
            if (!reply) {
                kit::log("Error when calling upscale: " + reply.error().description());
                self->send(PhotoGeneratorOutput::didFailToGenerateImage(reply.error().description()));
                return;
            }
            std::string error;
            std::optional<std::string> address;
            // This reply is nested one level deeper than that of imageGenerator, as {"body":
            // {"resultImage": "..."}}. The outer map and the body are checked here, and the inner
            // map then goes through the same decoder.
            if (!reply->isMap()) {
                error = "The data couldn’t be read because it isn’t in the correct format.";
            } else if (!(*reply)["body"].isMap()) {
                error = (*reply)["body"].isNull()
                            ? "keyNotFound: No value associated with key \"body\"."
                            : "typeMismatch: Expected to decode Dictionary for key \"body\".";
            } else {
                address = decodeResultImage((*reply)["body"], error);
            }
            if (!address) {
                kit::log("Error when decoding function result: " + error);
                self->send(PhotoGeneratorOutput::didFailToGenerateImage(error));
                return;
            }
            kit::ImageLoader::shared().loadImage(
                *address, [weak, fetched = *address, replacedPhotoId](
                              std::shared_ptr<const kit::Bitmap> image, const std::string& loadError) {
                    if (auto self = weak.lock())
                        self->storeUpscaledPicture(image, loadError, fetched, replacedPhotoId);
                });
        });
}

// Nothing is removed until the enlarged file has been written, so a failed upscale leaves the
// original creation as it was.
void PhotoGenerator::storeUpscaledPicture(const std::shared_ptr<const kit::Bitmap>& image,
                                          const std::string& loadError, const std::string& address,
                                          const std::optional<std::string>& replacedPhotoId) {
    auto stored = writePicture(image, loadError, "upscaled image", "upscale image to folder");
    if (!stored) return;
    const auto& [photoId, file] = *stored;
    auto& history = CreationHistory::shared();
    // Points into promptList, and addPrompt appends to that vector, which may move its elements.
    // The pointer must therefore not be used after that call. It stays null when no id was given
    // or none matches.
    const MyPhotoPrompt* replaced = nullptr;
    if (replacedPhotoId)
        for (const auto& entry : history.promptList)
            if (entry.photoId == *replacedPhotoId) replaced = &entry;
    MyPhotoPrompt record;
    record.photoId = photoId;
    record.promptPhotoUrl = fileURLString(file);
    // The enlarged copy is the same creation: it keeps the prompt (and style) it was made with,
    // not whatever the art tab holds now (the picture may come from My Arts).
    record.promptText = replaced ? replaced->promptText : currentUserPrompt;
    record.result = Result{""};
    record.upscaled = true;
    record.createDate = std::chrono::system_clock::now();
    history.addPrompt(record);
    // Only the creation that was enlarged gives way (the last one generated may be another); its
    // files go with it, as nothing could reach them any more.
    if (replacedPhotoId) {
        // The record goes before its files, so the history does not list a creation whose picture
        // is already deleted. The new record has its own id and is not matched.
        history.removePrompts(*replacedPhotoId);
        FileManagerHelper::removeCreationFiles(*replacedPhotoId);
    }
    // Sent last, when the history already holds the new record and the replaced one is gone.
    send(PhotoGeneratorOutput::didGenerateUpscale(UpscaleResult{Upscale{address}}, record));
}

} // namespace lumo
