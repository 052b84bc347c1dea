/*
 * Builds one FakeServices and installs its doubles as the current services, so the app and the
 * test work on the same objects. Reachability monitors and media players are made on demand by two
 * factories, which add each new one to the returned FakeServices.
 */
#include "Kit/Testing/ServiceDoubles.h"

namespace kit::testing {

std::shared_ptr<FakeServices> FakeServices::install() {
    auto fakes = std::make_shared<FakeServices>();
    // The factories hold only a weak reference, so the installed services do not keep the
    // FakeServices alive. Once the test drops it, a monitor request yields null, while a player is
    // still made but recorded nowhere.
    std::weak_ptr<FakeServices> weak = fakes;
    Services services;
    services.pasteboard = fakes->pasteboard;
    services.urlOpener = fakes->urlOpener;
    services.mailComposer = fakes->mail;
    services.shareSheet = fakes->share;
    services.reviewPrompt = fakes->review;
    services.notifications = fakes->notifications;
    services.tracking = fakes->tracking;
    services.reachabilityFlags = fakes->reachabilityFlags;
    services.makeReachabilityMonitor = [weak]() -> std::shared_ptr<ReachabilityMonitor> {
        auto fakes = weak.lock();
        if (!fakes || fakes->monitorCreationFails) return nullptr;
        auto monitor = std::make_shared<FakeReachabilityMonitor>();
        fakes->monitors.push_back(monitor);
        return monitor;
    };
    services.makeMediaPlayer = [weak]() -> std::shared_ptr<MediaPlayer> {
        auto player = std::make_shared<FakeMediaPlayer>();
        if (auto fakes = weak.lock()) fakes->players.push_back(player);
        return player;
    };
    Services::install(std::move(services));
    return fakes;
}

} // namespace kit::testing
