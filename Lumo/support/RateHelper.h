#pragma once

namespace lumo {

// Store review: the platform's in-app review prompt (which may or may not appear).
class RateHelper {
  public:
    static void requestReview();
};

} // namespace lumo
