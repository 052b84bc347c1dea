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
