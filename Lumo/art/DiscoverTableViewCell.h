#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/art/NamedPicture.h"

#include <optional>
#include <string>

namespace lumo {

// One example with its picture and prompt on a blurred band (the art and video tabs): parts
// `discoverImage`, `blurEffectView` (the band), `discoverLabel`, `detailButton`.
class DiscoverTableViewCell : public kit::TableViewCell {
  public:
    static constexpr const char* reuseIdentifier = "DiscoverTableViewCell";
    // Marks the blur added to the band, so it is added once.
    static constexpr int blurTag = 5466464;
    DiscoverTableViewCell();

    std::shared_ptr<kit::ImageView> discoverImage;
    std::shared_ptr<kit::View> blurEffectView;
    std::shared_ptr<kit::Label> discoverLabel;
    std::shared_ptr<kit::Button> detailButton;

    void configure(const std::optional<Picture>& picture, const std::optional<std::string>& text);
    // Rounds the band's bottom corners to its current size and puts the blur beneath its content.
    void layoutSubviews();
};

} // namespace lumo
