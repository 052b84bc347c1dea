#pragma once

#include <string>

namespace lumo {

// Store review: the platform's in-app review prompt (which may or may not appear) and the store's
// write-review page.
class RateHelper {
  public:
    // The store's address of an application, followed by its identifier.
    static constexpr const char* storeApplicationAddress = "https://apps.apple.com/app/id";

    static void requestReview();
    // Opens the write-review page through the platform's URL opening.
    static void openWriteReview();
    // The store's application address, the configured store identifier and "?action=write-review".
    [[nodiscard]] static std::string writeReviewURL();
};

} // namespace lumo
