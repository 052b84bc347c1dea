/*
 * Answers from the flags of the current reachability source, read afresh on each call; a missing
 * source or missing flags count as not connected.
 */
#include "Lumo/app/InternetReachability.h"

#include "Kit/Services/Services.h"

namespace lumo {

bool InternetReachability::isConnectedToNetwork() {
    auto& source = kit::Services::current().reachabilityFlags;
    if (!source) return false;
    auto flags = source->flagsForZeroAddress();
    if (!flags) return false;
    bool reachable = (*flags & kit::ReachabilityFlag::reachable) != 0;
    bool needsConnection = (*flags & kit::ReachabilityFlag::connectionRequired) != 0;
    return reachable && !needsConnection;
}

} // namespace lumo
