#pragma once

#include <functional>

namespace kit {

enum class TrackingAuthorizationStatus { notDetermined, restricted, denied, authorized };

// Permission to track across apps; the answer may arrive on any thread.
class TrackingAuthorization {
  public:
    virtual ~TrackingAuthorization() = default;
    virtual void requestTracking(std::function<void(TrackingAuthorizationStatus)> answer) = 0;
};

} // namespace kit
