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
#include "Platform/media/OpenCvJpegWriter.h"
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
        tried = true;
        QNetworkInformation::loadDefaultBackend();
    }
    return QNetworkInformation::instance();
}

// Without a network-information backend nothing can be told; the backend this app talks to is
// usually on this machine, so unknown counts as reachable rather than blocking the launch.
bool reachableNow() {
    auto* info = networkInformation();
    if (!info) return true;
    auto state = info->reachability();
    return state != QNetworkInformation::Reachability::Disconnected;
}

class QtReachabilityFlags : public kit::ReachabilityFlagsSource {
  public:
    [[nodiscard]] std::optional<std::uint32_t> flagsForZeroAddress() const override {
        return reachableNow() ? kit::ReachabilityFlag::reachable : 0u;
    }
};

class QtReachabilityMonitor : public kit::ReachabilityMonitor {
  public:
    [[nodiscard]] kit::Connection connection() const override {
        if (!reachableNow()) return kit::Connection::unavailable;
        auto* info = networkInformation();
        if (info && info->transportMedium() == QNetworkInformation::TransportMedium::Cellular)
            return kit::Connection::cellular;
        return kit::Connection::wifi;
    }
    bool startNotifier() override {
        auto* info = networkInformation();
        if (!info) return false;
        std::weak_ptr<kit::ReachabilityMonitor> weak = weak_from_this();
        connection_ = QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, [weak] {
            auto self = weak.lock();
            if (!self) return;
            kit::NotificationCenter::defaultCenter().post(reachabilityChangedNotification, self);
        });
        return true;
    }
    void stopNotifier() override { QObject::disconnect(connection_); }

  private:
    QMetaObject::Connection connection_;
};

class QtPasteboard : public kit::Pasteboard {
  public:
    void setString(const std::string& text) override {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    }
    [[nodiscard]] std::optional<std::string> string() const override {
        auto text = QGuiApplication::clipboard()->text();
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
        answer(kit::TrackingAuthorizationStatus::denied);
    }
};

} // namespace

kit::Services makeDesktopServices() {
    kit::Services services;
    services.pasteboard = std::make_shared<QtPasteboard>();
    services.urlOpener = std::make_shared<DesktopURLOpener>();
    services.mailComposer = std::make_shared<DesktopMailComposer>(services.urlOpener);
    services.shareSheet = std::make_shared<DesktopShareSheet>();
    services.reviewPrompt = std::make_shared<DesktopReviewPrompt>();
    services.notifications = std::make_shared<DesktopNotifications>();
    services.tracking = std::make_shared<DesktopTracking>();
    services.reachabilityFlags = std::make_shared<QtReachabilityFlags>();
    services.makeReachabilityMonitor = [] { return std::make_shared<QtReachabilityMonitor>(); };
    services.makeMediaPlayer = [] { return std::make_shared<DesktopMediaPlayer>(); };
    return services;
}

void installPlatformPorts() {
    kit::ImageLoader::setShared(std::make_shared<platform::CachedImageLoader>());
    kit::FileDownloader::setShared(std::make_shared<platform::CurlFileDownloader>());
    kit::JpegWriter::setShared(std::make_shared<platform::OpenCvJpegWriter>());
    kit::ImageProcessing::setShared(std::make_shared<platform::OpenCvImageProcessing>());
    kit::FaceDetector::setShared(std::make_shared<platform::DlibFaceDetector>());
    kit::PhotoLibrary::setShared(
        std::make_shared<platform::FolderPhotoLibrary>(platform::FolderPhotoLibrary::defaultFolder()));
}

void chooseMediaBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

} // namespace shell
