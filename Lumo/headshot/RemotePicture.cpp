/*
 * Checks an address before an image view is asked to load it.
 */
#include "Lumo/headshot/RemotePicture.h"

#include <cctype>

namespace lumo {

bool RemotePicture::isLoadableAddress(const std::string& address) {
    const auto separator = address.find("://");
    if (separator == std::string::npos || separator == 0 || separator + 3 >= address.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(address[0]))) return false;
    for (std::size_t i = 1; i < separator; ++i) {
        // The ctype functions need a non-negative value, hence the unsigned char.
        const auto c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    for (const char character : address) {
        const auto c = static_cast<unsigned char>(character);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

void RemotePicture::show(kit::ImageView& view, const std::string& address) {
    if (isLoadableAddress(address))
        view.setImageURL(address, placeholderName, fadeDuration);
    else
        view.setImageNamed(placeholderName);
}

} // namespace lumo
