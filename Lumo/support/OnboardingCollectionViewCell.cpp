/*
 * Fills one onboarding page from an item: a picture with its texts set straight into the child
 * views, or a video handed to the shared player together with this cell.
 */
#include "Lumo/support/OnboardingCollectionViewCell.h"

#include "Kit/Foundation/Color.h"
#include "Lumo/support/VideoPlayerHelper.h"

namespace lumo {

OnboardingCollectionViewCell::OnboardingCollectionViewCell()
    : kit::CollectionViewCell(reuseIdentifier), image(std::make_shared<kit::ImageView>()),
      titleLabel(std::make_shared<kit::Label>()), descLabel(std::make_shared<kit::Label>()) {
    addChild("image", image);
    addChild("titleLabel", titleLabel);
    addChild("descLabel", descLabel);
}

void OnboardingCollectionViewCell::configure(const std::optional<OnboardingItem>& page) {
    // Without a page the cell keeps whatever it showed before.
    if (!page) return;
    item = page;
    if (page->assetType == OnboardingAssetType::video) {
        VideoPlayerHelper::shared().playVideo(page->asset, *this);
        return;
    }
    // A picture missing from the catalogue leaves the page without one; its texts still show.
    if (kit::namedImagePath(page->asset))
        image->setImageNamed(page->asset);
    else
        image->clearImage();
    titleLabel->setText(page->title);
    descLabel->setText(page->desc);
}

// Reuse stops the shared player, so a video begun for the old page does not run on under the next.
void OnboardingCollectionViewCell::prepareForReuse() {
    VideoPlayerHelper::shared().stopVideo();
}

} // namespace lumo
