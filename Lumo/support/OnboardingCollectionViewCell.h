/*
 * Declares the pager cell that shows an onboarding page; the screen registers it under its reuse
 * identifier, dequeues it and passes it an item through `configure`.
 */
#pragma once

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/support/OnboardingItem.h"

#include <optional>

namespace lumo {

// One onboarding page in the pager: parts `image`, `titleLabel`, `descLabel`.
class OnboardingCollectionViewCell : public kit::CollectionViewCell {
  public:
    static constexpr const char* reuseIdentifier = "OnboardingCollectionViewCell";

    OnboardingCollectionViewCell();

    std::shared_ptr<kit::ImageView> image;
    std::shared_ptr<kit::Label> titleLabel;
    std::shared_ptr<kit::Label> descLabel;
    // None until `configure` is given a page; a call without one leaves the last page here.
    std::optional<OnboardingItem> item;

    void configure(const std::optional<OnboardingItem>& page);
    void prepareForReuse() override;
};

} // namespace lumo
