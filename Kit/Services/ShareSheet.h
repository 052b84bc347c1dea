#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kit {

// One thing to share: text, an address, or a file.
struct ShareItem {
    enum class Kind { text, url, file } kind = Kind::text;
    std::string value;
};

// What the sheet offers besides the items: a subject (mail-like targets use it) and the targets
// it leaves out, by the platform's activity-type names.
struct ShareOptions {
    std::string subject;
    std::vector<std::string> excludedActivityTypes;
};

// The system share sheet.
class ShareSheet {
  public:
    virtual ~ShareSheet() = default;
    // Completion gets whether the user finished sharing.
    virtual void share(const std::vector<ShareItem>& items, const ShareOptions& options,
                       std::function<void(bool)> completion = {}) = 0;
    void share(const std::vector<ShareItem>& items, std::function<void(bool)> completion = {}) {
        share(items, ShareOptions{}, std::move(completion));
    }
};

} // namespace kit
