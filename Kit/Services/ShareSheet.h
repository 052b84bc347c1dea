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

// The system share sheet.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // Completion gets whether the user finished sharing.
    virtual void share(const std::vector<ShareItem>& items, std::function<void(bool)> completion = {}) = 0;
};

} // namespace kit
