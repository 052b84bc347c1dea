#pragma once

#include "Kit/Services/ShareSheet.h"

#include <QString>

#include <filesystem>
#include <vector>

class QMimeData;

namespace shell {

// The share sheet on a desktop, which has none: what would be shared goes to the clipboard. Files
// go as file URLs (text/uri-list, the file manager's copied-files format and text), so they paste
// into a file manager or a chat; texts and links go as text. A note then says so and offers
// "Show in Folder" for files. The completion tells whether anything was put on the clipboard, once
// the note is closed.
class DesktopShareSheet : public kit::ShareSheet {
  public:
    using kit::ShareSheet::share;
    void share(const std::vector<kit::ShareItem>& items, const kit::ShareOptions& options,
               std::function<void(bool)> completion) override;

    // What goes on the clipboard for these items; none when there is nothing to share (no items, or
    // only files that do not exist). Files are named by their paths or file URLs.
    [[nodiscard]] static QMimeData* clipboardContent(const std::vector<kit::ShareItem>& items,
                                                     std::vector<std::filesystem::path>* files = nullptr);

    static constexpr const char* noteTitle = "Copied to the clipboard";
    static constexpr const char* showInFolderTitle = "Show in Folder";
};

} // namespace shell
