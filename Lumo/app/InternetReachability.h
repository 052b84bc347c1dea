#pragma once

namespace lumo {

// The one-shot connectivity check made at launch.
class InternetReachability {
  public:
    // True exactly when the default route's flags say reachable without a connection first required.
    [[nodiscard]] static bool isConnectedToNetwork();
};

} // namespace lumo
