#pragma once

#include "Lumo/MediaKind.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lumo {

// The local media store: generated videos and pictures kept on the device under the documents
// folder, one file per creation named by its identifier. Stateless; the folder listing is the
// truth, so any number of helpers may exist.
class FileManagerHelper {
  public:
    // (success, error text when the move failed). Runs on the downloader's thread.
    using DownloadCompletion = std::function<void(bool success, const std::optional<std::string>& error)>;

    // The stored file of that identifier and kind, when present.
    [[nodiscard]] std::optional<std::filesystem::path> localFileURL(const std::string& identifier,
                                                                    MediaKind kind) const;
    [[nodiscard]] bool fileExists(const std::string& identifier, MediaKind kind) const;

    // Downloads `url` into the store unless the file is already there (then the completion is
    // not called). A download of the same file already running is joined. The completion (on the
    // downloader's thread) gets false with the reason when no file was stored: the download
    // failed, or the file was deleted meanwhile (it does not arrive afterwards).
    void downloadFile(const std::string& url, const std::string& identifier, MediaKind kind,
                      DownloadCompletion completion) const;

    void createMediaFolder(const std::string& folderName) const;
    void deleteVideoFile(const std::string& identifier) const;
    // A picture creation's folder (`Documents/<id>/`) and its copy in the photo folder. Answers
    // whether anything was removed; an id that is not a plain name, or names a media folder, is refused.
    static bool removeCreationFiles(const std::string& photoId);
    // No download still on its way stores its file (the user's data is being erased).
    static void cancelAllDownloads();

    // The documents folder; stops the process when the device has none (a packaging fault).
    [[nodiscard]] static std::filesystem::path documentsFolder();

    // Identifiers come from the backend and name files: anything that could leave the folder
    // (separators, "..", empty, control characters) is refused.
    [[nodiscard]] static bool isSafeIdentifier(const std::string& identifier);
};

} // namespace lumo
