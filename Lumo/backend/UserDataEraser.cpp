/*
 * Deletes the user's data in two stages: the backend first, the device only after the backend
 * reports success. The order matters, because after a refusal the local files, history and
 * preferences are still there for another try.
 */
#include "Lumo/backend/UserDataEraser.h"

#include "Cloud/Client.h"
#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Lumo/FileManagerHelper.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/backend/ReadyNotifications.h"

#include <filesystem>

namespace lumo {

namespace {

// Empties a folder but keeps it: the app goes on using it.
void emptyFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // An empty path, a missing folder or a plain file is left alone. Errors go to the code instead
    // of being thrown.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        std::filesystem::remove_all(it->path(), ec);
}

void eraseDevice() {
    // The inbox listener stops first, so new messages are no longer handled while the rest is
    // erased.
    ReadyNotifications::shared().stop();
    // A download finishing after this would put a file back into the emptied folder.
    FileManagerHelper::cancelAllDownloads();
    emptyFolder(kit::Paths::documentsDirectory());
    emptyFolder(kit::Paths::cachesDirectory());
    auto& history = CreationHistory::shared();
    history.promptList.clear();
    history.defaultSelectedModel.clear();
    kit::UserDefaults::standard().removeAll();
}

} // namespace

void UserDataEraser::eraseEverything(std::function<void(std::optional<cloud::Error>)> completion) {
    auto client = Backend::client();
    if (!client) {
        kit::MainQueue::main().async([completion] {
            if (completion) completion(cloud::Error::unavailable("no backend client"));
        });
        return;
    }
    client->deleteUserData([completion](std::optional<cloud::Error> error) {
        if (error) {
            kit::log("Error when deleting the user's data: " + error->description());
        } else {
            // Runs before the completion, so a caller told of success finds the device stage
            // already done.
            eraseDevice();
            kit::log("The user's data was deleted");
        }
        if (completion) completion(error);
    });
}

} // namespace lumo
