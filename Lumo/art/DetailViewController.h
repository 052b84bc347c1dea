#pragma once

#include "Kit/Services/MediaPlayer.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/TextView.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/PageType.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/art/NamedPicture.h"

#include <memory>
#include <optional>
#include <string>

namespace lumo {

// A discover example up close: its picture (art) or its looping example video (video), its prompt
// with copy, and "Generate" with that prompt. Layout "Detail"; outlets `closeButton`,
// `exampleImage`, `containerView`, `textView`, `copyButton`, `generateButton`, `videoView` (the
// video plays in its child `videoPlayerLayer`).
//
// Opened with a `DetailInput` (ScreenInputs.h).
class DetailViewController : public BaseViewController, public TakesInput<DetailInput> {
  public:
    static constexpr kit::ScreenName screenName = Screens::detail;
    DetailViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Button> closeButton() { return outlet<kit::Button>("closeButton"); }
    [[nodiscard]] std::shared_ptr<kit::ImageView> exampleImage() {
        return outlet<kit::ImageView>("exampleImage");
    }
    [[nodiscard]] std::shared_ptr<kit::View> containerView() { return outlet<kit::View>("containerView"); }
    [[nodiscard]] std::shared_ptr<kit::TextView> textView() { return outlet<kit::TextView>("textView"); }
    [[nodiscard]] std::shared_ptr<kit::Button> copyButton() { return outlet<kit::Button>("copyButton"); }
    [[nodiscard]] std::shared_ptr<kit::Button> generateButton() {
        return outlet<kit::Button>("generateButton");
    }
    [[nodiscard]] std::shared_ptr<kit::View> videoView() { return outlet<kit::View>("videoView"); }

    std::optional<Picture> discoverImage;
    std::optional<std::string> discoverText;
    // A video packaged with the application, named without its extension.
    std::optional<std::string> videoUrl;
    PageType camePageType = PageType::photo;
    void take(const DetailInput& input) override {
        discoverImage = input.discoverImage;
        discoverText = input.discoverText;
        videoUrl = input.videoUrl;
        camePageType = input.camePageType;
    }

    bool playerLooper = false;
    std::shared_ptr<kit::MediaPlayer> queuePlayer;
    std::shared_ptr<kit::VideoView> videoPlayerLayer = std::make_shared<kit::VideoView>();

    void viewDidLoad() override;
    void viewDidLayoutSubviews();

    void closeButtonTapped();
    void copyButtonTapped();
    void generateButtonTapped();
};

} // namespace lumo
