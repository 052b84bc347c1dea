#pragma once

#include "Kit/UI/BlurView.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/art/MyPhotoPrompt.h"
#include "Lumo/myarts/MyArtsPhotoTableViewCellDelegate.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace lumo {

// A picture of My Arts: the stored picture, its prompt over a dark blur band, and the options menu.
// Parts `videoView` (the rounded frame), `promptPhoto`, `blurView`, `promptTitle`, `optionsButton`.
class MyArtsPhotoTableViewCell : public kit::TableViewCell {
  public:
    static constexpr const char* reuseIdentifier = "MyArtsPhotoTableViewCell";
    // Marks the blur band the row set up itself.
    static constexpr int blurTag = 977676878;

    MyArtsPhotoTableViewCell();

    std::shared_ptr<kit::View> videoView;
    std::shared_ptr<kit::ImageView> promptPhoto;
    std::shared_ptr<kit::BlurView> blurView;
    std::shared_ptr<kit::Label> promptTitle;
    std::shared_ptr<kit::Button> optionsButton;

    std::optional<MyPhotoPrompt> photoPack;
    std::weak_ptr<MyArtsPhotoTableViewCellDelegate> delegate;

    void awakeFromNib() override;
    void prepareForReuse() override;
    void configure(const MyPhotoPrompt& photo, std::weak_ptr<MyArtsPhotoTableViewCellDelegate> owner);

    // "PromptPhoto.jpg" in the creation's own folder, when it is there. Ids that are not plain
    // names (they come from stored history) find nothing.
    [[nodiscard]] static std::optional<std::filesystem::path> storedPicture(const std::string& photoId);
};

} // namespace lumo
