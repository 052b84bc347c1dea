/*
 * Keeps the attribution settings, the started flag and the user id in one process-wide object, and
 * logs most of the calls that change them. A single mutex guards every field, and the getters
 * return copies taken under it, so calls may come from different threads. Nothing here contacts a
 * service.
 */
#include "Lumo/backend/InstallAttribution.h"

#include "Kit/Foundation/Log.h"

namespace lumo {

InstallAttribution& InstallAttribution::shared() {
    static InstallAttribution instance;
    return instance;
}

void InstallAttribution::configure(const std::string& developerKey, const std::string& appleAppID) {
    {
        // The inner block releases the mutex before logging, so other threads do not wait on the
        // log; start and setCustomerUserID do the same.
        std::lock_guard lock(mutex_);
        developerKey_ = developerKey;
        appID_ = appleAppID;
    }
    kit::log("InstallAttribution: configured for app " + appleAppID +
             (developerKey.empty() ? " without a developer key" : " with a developer key"));
}

void InstallAttribution::setDebug(bool enabled) {
    std::lock_guard lock(mutex_);
    debug_ = enabled;
}

void InstallAttribution::waitForTrackingAuthorization(double timeoutSeconds) {
    std::lock_guard lock(mutex_);
    // Only recorded for trackingWaitSeconds to return; start does not wait for it.
    trackingWait_ = timeoutSeconds;
}

void InstallAttribution::start() {
    {
        std::lock_guard lock(mutex_);
        started_ = true;
    }
    kit::log("InstallAttribution: started");
}

void InstallAttribution::setCustomerUserID(const std::string& uid) {
    {
        std::lock_guard lock(mutex_);
        customerUserID_ = uid;
    }
    kit::log("InstallAttribution: customer user id " + uid);
}

// Touches no field, hence no lock.
void InstallAttribution::onConversionDataFail(const std::string& error) {
    kit::log("onConversionDataFail: " + error);
}

std::string InstallAttribution::appID() const {
    std::lock_guard lock(mutex_);
    return appID_;
}
bool InstallAttribution::hasDeveloperKey() const {
    std::lock_guard lock(mutex_);
    // Tells whether a key is set without handing the key out.
    return !developerKey_.empty();
}
std::string InstallAttribution::customerUserID() const {
    std::lock_guard lock(mutex_);
    return customerUserID_;
}
bool InstallAttribution::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}
double InstallAttribution::trackingWaitSeconds() const {
    std::lock_guard lock(mutex_);
    return trackingWait_;
}

} // namespace lumo
