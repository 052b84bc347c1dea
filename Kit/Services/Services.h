#pragma once

#include "Kit/Services/MailComposer.h"
#include "Kit/Services/MediaPlayer.h"
#include "Kit/Services/NotificationAuthorization.h"
#include "Kit/Services/Pasteboard.h"
#include "Kit/Services/Reachability.h"
#include "Kit/Services/ReviewPrompt.h"
#include "Kit/Services/ShareSheet.h"
#include "Kit/Services/TrackingAuthorization.h"
#include "Kit/Services/URLOpener.h"

#include <functional>
#include <memory>

namespace kit {

// The phone services the app reaches, installed once at start: real ones by the shell,
// doubles by tests. Screens and engines look them up here when they need them.
//
// Where a port lives, and why there are two kinds of slot:
// - Services (this struct) holds what screens and engines use on the main queue only: pasteboard,
//   URL opening, mail, share sheet, review prompt, notifications, tracking, reachability, players.
//   Installed whole with install() (shell: makeDesktopServices(); tests: FakeServices::install());
//   the slot is not locked, so it is installed before anything runs and never swapped under work.
// - Ports that work-queue code calls (ImageLoader, FileDownloader, JpegWriter, ImageProcessing,
//   FaceDetector, PhotoLibrary) each keep their own locked slot: `Port::shared()` and
//   `Port::setShared()` (shell: installPlatformPorts(); tests: the Fake*::install helpers or
//   setShared with a double, and setShared(nullptr) in tear-down). ImageLoader, FileDownloader and
//   JpegWriter answer with failures until one is installed; the others answer none.
// A new port goes in the first group unless it is called off the main queue.
struct Services {
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<URLOpener> urlOpener;
    std::shared_ptr<MailComposer> mailComposer;
    std::shared_ptr<ShareSheet> shareSheet;
    std::shared_ptr<ReviewPrompt> reviewPrompt;
    std::shared_ptr<NotificationAuthorization> notifications;
    std::shared_ptr<TrackingAuthorization> tracking;
    std::shared_ptr<ReachabilityFlagsSource> reachabilityFlags;
    // Makes a monitor for the default route; none when it cannot be created.
    std::function<std::shared_ptr<ReachabilityMonitor>()> makeReachabilityMonitor;
    std::function<std::shared_ptr<MediaPlayer>()> makeMediaPlayer;

    static Services& current();
    static void install(Services services);
};

} // namespace kit
