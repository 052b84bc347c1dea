/*
 * Plays a named onboarding video in a given view, keeping one player and one video layer in the
 * shared instance. playVideo finds the file, builds a fresh layer, adds it to the view and starts
 * both; stopVideo drops the player, then blanks and hides the layer. The media player is optional,
 * hence its null checks.
 */
#include "Lumo/support/VideoPlayerHelper.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Services/Services.h"

namespace lumo {

VideoPlayerHelper& VideoPlayerHelper::shared() {
    static VideoPlayerHelper helper;
    return helper;
}

void VideoPlayerHelper::playVideo(const std::string& name, kit::View& view) {
    // Onboarding's videos play muted and mixed with other audio: nothing to set up on this platform.
    if (name != "onboarding_1" && name != "onboarding_2") return;
    auto file = kit::Bundle::main().pathForResource(name, "mp4");
    if (!file) kit::fatalError("Lumo/VideoPlayerHelper", "Missing resource video " + name + ".mp4");

    auto& make = kit::Services::current().makeMediaPlayer;
    queuePlayer = make ? make() : nullptr;
    if (queuePlayer) queuePlayer->load(file->string(), true);
    playerLooper = true;
    videoPlayerLayer = std::make_shared<kit::VideoView>();
    videoPlayerLayer->setVideo(file->string(), true, true);
    videoPlayerLayer->setGravity(kit::VideoGravity::resizeAspectFill);

    // The size is taken on a later main-queue turn, so bounds the view gets in between still
    // count. Weak pointers let the view or the layer go meanwhile, and the sizing is then skipped.
    std::weak_ptr<kit::VideoView> layer = videoPlayerLayer;
    std::weak_ptr<kit::View> target = view.weak_from_this();
    kit::MainQueue::main().async([layer, target] {
        auto shown = layer.lock();
        auto host = target.lock();
        if (shown && host) shown->setSize(host->bounds().size);
    });
    view.addChild(layerName, videoPlayerLayer);
    videoPlayerLayer->play();
    if (queuePlayer) queuePlayer->play();
}

void VideoPlayerHelper::stopVideo() {
    playerLooper = false;
    if (queuePlayer) queuePlayer->pause();
    queuePlayer.reset();
    // The layer leaves its view: it shows nothing from now on.
    videoPlayerLayer->pause();
    videoPlayerLayer->setVideo("", false, true);
    videoPlayerLayer->setHidden(true);
}

} // namespace lumo
