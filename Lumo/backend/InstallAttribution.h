#pragma once

#include <mutex>
#include <string>

namespace lumo {

// The install-attribution service lives outside the system; this client only records and logs the
// calls the app makes, so the launch can be followed on the console.
class InstallAttribution {
  public:
    static InstallAttribution& shared();

    // The developer key is never written to the log; only whether one was given.
    void configure(const std::string& developerKey, const std::string& appleAppID);
    void setDebug(bool enabled);
    void waitForTrackingAuthorization(double timeoutSeconds);
    void start();
    void setCustomerUserID(const std::string& uid);
    // What the service reports when the conversion data cannot be read.
    void onConversionDataFail(const std::string& error);

    [[nodiscard]] std::string appID() const;
    [[nodiscard]] bool hasDeveloperKey() const;
    [[nodiscard]] std::string customerUserID() const;
    [[nodiscard]] bool isStarted() const;
    [[nodiscard]] double trackingWaitSeconds() const;

  private:
    mutable std::mutex mutex_;
    std::string developerKey_;
    std::string appID_;
    std::string customerUserID_;
    bool debug_ = false;
    bool started_ = false;
    double trackingWait_ = 0;
};

} // namespace lumo
