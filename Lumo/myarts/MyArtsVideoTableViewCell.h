#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Kit/UI/BlurView.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/myarts/MyArtsVideoTableViewCellDelegate.h"
#include "Lumo/video/VideoPack.h"

#include <memory>
#include <optional>
#include <string>

namespace lumo {

// A video of My Arts, looping in the row: the stored file, else the remote address, else (while
// it is being made) the "video generating" animation. Parts `videoView` (the rounded frame; the
// video plays in its child `playerLayer`), `promptLabel`, `effectView` (dark blur band),
// `optionsButton`.
class MyArtsVideoTableViewCell : public kit::TableViewCell {
  public:
    static constexpr const char* reuseIdentifier = "MyArtsVideoTableViewCell";
    static constexpr int blurTag = 977676675;
    // The packaged animation of a video still being made (the name ends in a blank).
    static constexpr const char* placeholderVideo = "video_generating ";

    MyArtsVideoTableViewCell();

    std::shared_ptr<kit::View> videoView;
    std::shared_ptr<kit::VideoView> playerLayer;
    std::shared_ptr<kit::Label> promptLabel;
    std::shared_ptr<kit::BlurView> effectView;
    std::shared_ptr<kit::Button> optionsButton;

    std::optional<VideoPack> pack;
    std::weak_ptr<MyArtsVideoTableViewCellDelegate> delegate;
    // What the player plays now (a file path or an address); empty without a player.
    [[nodiscard]] const std::string& playerItem() const { return playerItem_; }
    [[nodiscard]] bool looper() const { return looper_; }

    void awakeFromNib() override;
    // Drops the player and its observers: a reused row never plays its previous video.
    void prepareForReuse() override;
    void configure(const VideoPack& video, std::weak_ptr<MyArtsVideoTableViewCellDelegate> owner);

    // What the row plays for `video` (the placeholder's path, a stored file or the address);
    // empty when the placeholder is not packaged.
    [[nodiscard]] static std::string playableSource(const VideoPack& video);

  private:
    void loop(const std::string& source);
    void dropPlayer();

    std::string playerItem_;
    bool looper_ = false;
    kit::SubscriptionBag observers_;
};

} // namespace lumo
