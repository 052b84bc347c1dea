#pragma once

#include "Lumo/headshot/AssetCatalogStatus.h"
#include "Lumo/headshot/PackRequestStatus.h"
#include "Lumo/headshot/TrainRequestStatus.h"

namespace lumo {

// What the photo checker tells the screen that installed itself last. A screen overrides the
// reports it cares about; the others do nothing.
class PhotoCheckerDelegate {
  public:
    virtual ~PhotoCheckerDelegate() = default;

    // The photo at `index` has been dealt with (accepted or rejected).
    virtual void photoCheckDidAdvance(int index) { (void)index; }
    // The run is over; `invalidCount` is the number of rejected photos.
    virtual void photoCheckDidFinish(AssetCatalogStatus status, int invalidCount) {
        (void)status, (void)invalidCount;
    }
    virtual void trainRequestStatusDidChange(TrainRequestStatus status) { (void)status; }
    virtual void packRequestStatusDidChange(PackRequestStatus status) { (void)status; }
};

} // namespace lumo
