/*
 * Builds the set of services the kit code calls on a desktop, and installs the process-wide
 * implementations and environment defaults that go with it. One BackendReachability object is
 * shared by the flags source and every monitor made later, so they report on the same backend. A
 * monitor turns that object's changed signal into a kit notification between startNotifier and
 * stopNotifier. The two environment functions only fill in variables that are unset or empty.
 */
#include "Shell/QtServices.h"

#include "Shell/DesktopMailComposer.h"
#include "Shell/DesktopMediaPlayer.h"
#include "Shell/DesktopNotifications.h"
#include "Shell/DesktopShareSheet.h"
#include "Shell/DesktopURLOpener.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"

#include "Platform/imaging/DlibFaceDetector.h"
#include "Platform/imaging/OpenCvImageProcessing.h"
#include "Platform/media/LibJpegWriter.h"
#include "Platform/net/CachedImageLoader.h"
#include "Platform/net/CurlFileDownloader.h"
#include "Platform/photos/FolderPhotoLibrary.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QNetworkInformation>

namespace shell {

namespace {

QNetworkInformation* networkInformation() {
    static bool tried = false;
    if (!tried) {
        // Set before loading, so a load that fails is not tried again on each call.
        tried = true;
        QNetworkInformation::loadDefaultBackend();
    }
    // Null when no backend could be loaded; connection() checks for that and then answers wifi.
    return QNetworkInformation::instance();
}

// "Connected" is whether the backend answers, not whether the machine has a network: the embedded
// server answers on loopback without one.
class QtReachabilityFlags : public kit::ReachabilityFlagsSource {
  public:
    explicit QtReachabilityFlags(std::shared_ptr<BackendReachability> backend)
        : backend_(std::move(backend)) {}
    // Probes on each call, while the monitor's connection() below reads reachable(). The answer is
    // always a value, with 0 for no answer, and never nullopt.
    [[nodiscard]] std::optional<std::uint32_t> flagsForZeroAddress() const override {
        return backend_->probeNow() ? kit::ReachabilityFlag::reachable : 0u;
    }

  private:
    std::shared_ptr<BackendReachability> backend_;
};

class QtReachabilityMonitor : public kit::ReachabilityMonitor {
  public:
    explicit QtReachabilityMonitor(std::shared_ptr<BackendReachability> backend)
        : backend_(std::move(backend)) {}
    // The qualified name makes plain that this class's own version runs: a destructor does not
    // dispatch to a derived class.
    ~QtReachabilityMonitor() override { QtReachabilityMonitor::stopNotifier(); }
    [[nodiscard]] kit::Connection connection() const override {
        if (!backend_->reachable()) return kit::Connection::unavailable;
        // For a local backend the machine's network does not matter, so its medium is not looked
        // up and the answer is wifi.
        auto* info = backend_->local() ? nullptr : networkInformation();
        if (info && info->transportMedium() == QNetworkInformation::TransportMedium::Cellular)
            return kit::Connection::cellular;
        return kit::Connection::wifi;
    }
    bool startNotifier() override {
        // The slot holds a weak pointer, so the connection does not keep the monitor alive. This
        // needs the monitor to be owned by a shared_ptr, as the factory in makeDesktopServices
        // makes it; otherwise the lock would fail and nothing be posted.
        std::weak_ptr<kit::ReachabilityMonitor> weak = weak_from_this();
        connection_ = QObject::connect(backend_.get(), &BackendReachability::changed, backend_.get(), [weak] {
            auto self = weak.lock();
            if (!self) return;
            kit::NotificationCenter::defaultCenter().post(reachabilityChangedNotification, self);
        });
        backend_->startWatching();
        return true;
    }
    void stopNotifier() override {
        // Without a connection there is nothing to undo. This lets the destructor run after an
        // explicit stop without calling stopWatching a second time.
        if (!connection_) return;
        QObject::disconnect(connection_);
        connection_ = {};
        backend_->stopWatching();
    }

  private:
    std::shared_ptr<BackendReachability> backend_;
    QMetaObject::Connection connection_;
};

class QtPasteboard : public kit::Pasteboard {
  public:
    void setString(const std::string& text) override {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    }
    [[nodiscard]] std::optional<std::string> string() const override {
        auto text = QGuiApplication::clipboard()->text();
        // A null QString becomes nullopt, while a text that is empty but not null comes back as an
        // empty string.
        if (text.isNull()) return std::nullopt;
        return text.toStdString();
    }
};

class DesktopReviewPrompt : public kit::ReviewPrompt {
  public:
    void requestReview() override { kit::log("Review requested"); }
};

class DesktopTracking : public kit::TrackingAuthorization {
  public:
    // This desktop build never tracks across apps.
    void requestTracking(std::function<void(kit::TrackingAuthorizationStatus)> answer) override {
        // The answer is called before requestTracking returns, so callers must be ready for it at
        // once.
        answer(kit::TrackingAuthorizationStatus::denied);
    }
};

} // namespace

kit::Services makeDesktopServices(std::shared_ptr<BackendReachability> backend) {
    if (!backend) backend = std::make_shared<BackendReachability>();
    kit::Services services;
    services.pasteboard = std::make_shared<QtPasteboard>();
    services.urlOpener = std::make_shared<DesktopURLOpener>();
    // Takes the opener made just above, so urlOpener has to be set first.
    services.mailComposer = std::make_shared<DesktopMailComposer>(services.urlOpener);
    services.shareSheet = std::make_shared<DesktopShareSheet>();
    services.reviewPrompt = std::make_shared<DesktopReviewPrompt>();
    services.notifications = std::make_shared<DesktopNotifications>();
    services.tracking = std::make_shared<DesktopTracking>();
    services.reachabilityFlags = std::make_shared<QtReachabilityFlags>(backend);
    // The lambda holds its own reference to the backend, which therefore lives as long as the
    // services or a monitor do. Each call makes a separate monitor.
    services.makeReachabilityMonitor = [backend] { return std::make_shared<QtReachabilityMonitor>(backend); };
    services.makeMediaPlayer = [] { return std::make_shared<DesktopMediaPlayer>(); };
    return services;
}

void installPlatformPorts() {
    kit::ImageLoader::setShared(std::make_shared<platform::CachedImageLoader>());
    kit::FileDownloader::setShared(std::make_shared<platform::CurlFileDownloader>());
    kit::JpegWriter::setShared(std::make_shared<platform::LibJpegWriter>());
    kit::ImageProcessing::setShared(std::make_shared<platform::OpenCvImageProcessing>());
    kit::FaceDetector::setShared(std::make_shared<platform::DlibFaceDetector>());
    kit::PhotoLibrary::setShared(std::make_shared<platform::FolderPhotoLibrary>());
}

void chooseMediaBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

void chooseRenderLoop() {
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "basic");
}

} // namespace shell
