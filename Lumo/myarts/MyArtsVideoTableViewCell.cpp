/*
 * Plays one video in a loop inside a list row and offers its options menu once the video is
 * finished. configure stores the record, sets up the menu and passes the result of playableSource
 * to loop, which starts the player and its observers. playerItem_ is the state that ties these
 * together: while it is set, loop refuses a new source, so dropPlayer has to run before the row
 * can play something else.
 */
#include "Lumo/myarts/MyArtsVideoTableViewCell.h"

#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Lumo/Extensions+UIView.h"
#include "Lumo/FileManagerHelper.h"
#include "Lumo/video/VideoGenerator.h"

namespace lumo {

namespace {

std::string placeholderPath() {
    // A resource that is not in the bundle gives an empty string, which loop takes as nothing to
    // play.
    auto file = kit::Bundle::main().pathForResource(MyArtsVideoTableViewCell::placeholderVideo, "mp4");
    return file ? file->string() : std::string();
}

} // namespace

MyArtsVideoTableViewCell::MyArtsVideoTableViewCell()
    : kit::TableViewCell("MyArtsVideoTableViewCell"), videoView(std::make_shared<kit::View>()),
      playerLayer(std::make_shared<kit::VideoView>()), promptLabel(std::make_shared<kit::Label>()),
      effectView(std::make_shared<kit::BlurView>(kit::BlurStyle::dark)),
      optionsButton(std::make_shared<kit::Button>()) {
    addChild("videoView", videoView);
    // The player sits inside the rounded frame rather than in the row itself, so the frame's
    // clipping also rounds the video.
    videoView->addChild("playerLayer", playerLayer);
    addChild("promptLabel", promptLabel);
    addChild("effectView", effectView);
    addChild("optionsButton", optionsButton);
}

void MyArtsVideoTableViewCell::awakeFromNib() {
    optionsButton->setImageName("options_icon");
    optionsButton->setCornerRadius(18);
    optionsButton->setBackgroundColor(kit::Color{0, 0, 0, 0.4});
    videoView->setClipsToBounds(true);
    videoView->setCornerRadius(20);
    if (effectView->tag() != blurTag) {
        effectView->setTag(blurTag);
        effectView->setStyle(kit::BlurStyle::dark);
        // This alpha is only the starting value; configure sets it to 0.5 or 0 for each record.
        effectView->setAlpha(0.5);
    }
    roundCorners(*effectView, kit::BottomLeft | kit::BottomRight, 20);
    playerLayer->setGravity(kit::VideoGravity::resizeAspectFill);
}

void MyArtsVideoTableViewCell::prepareForReuse() {
    // Without this, playerItem_ would still be set and loop would return early, leaving the
    // previous video in the row.
    dropPlayer();
    pack.reset();
    promptLabel->setText("");
}

void MyArtsVideoTableViewCell::dropPlayer() {
    // The observers go first, so no notification can start the player again while it is being
    // emptied.
    observers_.clear();
    playerLayer->pause();
    playerLayer->setVideo("", true, true);
    playerItem_.clear();
    looper_ = false;
}

std::string MyArtsVideoTableViewCell::playableSource(const VideoPack& video) {
    // Both conditions are needed: a record marked finished but with an empty address still gets
    // the placeholder.
    if (video.status != VideoStatus::finished || video.videoUrl.empty()) return placeholderPath();
    if (!VideoGenerator::parsesAsURL(video.videoUrl)) return placeholderPath();
    // A stored file wins over the remote address, so a downloaded video plays without the network.
    if (auto stored = FileManagerHelper().localFileURL(video.videoId, MediaKind::video))
        return stored->string();
    return video.videoUrl;
}

void MyArtsVideoTableViewCell::configure(const VideoPack& video,
                                         std::weak_ptr<MyArtsVideoTableViewCellDelegate> owner) {
    // The copy serves two later readers: the playback failure observer below, and the screen when
    // the row is selected.
    pack = video;
    delegate = owner;

    auto weak = delegate;
    kit::Menu menu;
    menu.actions = {
        {kit::localized("Save Video"), "myArts_save_icon", false,
         [weak, video] {
             if (auto owner = weak.lock()) owner->saveVideoTapped(video);
         }},
        {kit::localized("Copy Promt"), "myArts_copy_icon", false,
         [weak, prompt = video.prompt] {
             if (auto owner = weak.lock()) owner->copyPromptTapped(prompt);
         }},
        {kit::localized("Share"), "myArts_share_icon", false,
         [weak, video] {
             if (auto owner = weak.lock()) owner->shareVideoTapped(video);
         }},
        {kit::localized("Delete"), "myArts_delete_icon", true,
         [weak, video] {
             if (auto owner = weak.lock()) owner->deleteVideoTapped(video);
         }},
    };
    // The menu is set even for an unfinished video; the alpha further down is what hides the
    // button.
    optionsButton->setMenu(std::move(menu), true);
    promptLabel->setText(video.prompt);

    // A video still being made has nothing to offer yet: no menu, no band.
    const bool ready = video.status == VideoStatus::finished && !video.videoUrl.empty();
    optionsButton->setAlpha(ready ? 1 : 0);
    effectView->setAlpha(ready ? 0.5 : 0);
    loop(playableSource(video));
}

void MyArtsVideoTableViewCell::loop(const std::string& source) {
    // Configuring the row again without prepareForReuse therefore lets playback run on without a
    // restart.
    if (!playerItem_.empty()) return; // the row keeps the player it has
    if (source.empty()) return;
    playerItem_ = source;
    looper_ = true;
    playerLayer->setVideo(source, true, true);
    playerLayer->play();
    // Playback stops when the application goes to the background; it resumes on return.
    auto resume = [layer = std::weak_ptr<kit::VideoView>(playerLayer)](const kit::Notification&) {
        // The layer is held weakly, so the observer does not keep a discarded row's player alive.
        if (auto shown = layer.lock()) shown->play();
    };
    auto& center = kit::NotificationCenter::defaultCenter();
    observers_ += center.observe(kit::applicationWillEnterForegroundNotification, resume);
    observers_ += center.observe(kit::playerItemDidPlayToEndTimeNotification, resume);
    // A stream that cannot play (the view shows its still picture and tries again by itself) gives
    // way to the stored file as soon as there is one.
    observers_ += center.observe(kit::playerItemFailedToPlayToEndTimeNotification,
                                 [this](const kit::Notification& note) {
                                     // The pointer form of any_cast gives null for another type
                                     // instead of throwing. The comparison then drops failures
                                     // that belong to other rows' players.
                                     auto* failed = std::any_cast<std::shared_ptr<kit::View>>(&note.object);
                                     if (!failed || failed->get() != playerLayer.get() || !pack) return;
                                     auto stored = playableSource(*pack);
                                     // If the address failed and no file is stored yet,
                                     // playableSource returns that same address and the view is
                                     // left to its own retries. Once a file exists the path
                                     // differs, and the row switches to it.
                                     if (stored.empty() || stored == playerItem_) return;
                                     // Recorded before playing, so if the stored file fails too,
                                     // the comparison above finds it equal and does not restart it
                                     // endlessly.
                                     playerItem_ = stored;
                                     playerLayer->setVideo(stored, true, true);
                                     playerLayer->play();
                                 });
}

} // namespace lumo
