/*
 * Binds one stored picture to a list row and turns its menu taps into calls on the screen.
 * configure keeps a copy of the record in photoPack, builds the menu around that same record and
 * looks for the picture on disk; prepareForReuse empties the row before it serves another record.
 * The menu holds its owner weakly, so a choice made after the screen has gone does nothing.
 */
#include "Lumo/myarts/MyArtsPhotoTableViewCell.h"

#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Lumo/Extensions+UIView.h"
#include "Lumo/FileManagerHelper.h"
#include "Lumo/MediaKind.h"

#include <system_error>

namespace fs = std::filesystem;

namespace lumo {

namespace {
constexpr const char* kPictureFile = "PromptPhoto.jpg";
}

MyArtsPhotoTableViewCell::MyArtsPhotoTableViewCell()
    : kit::TableViewCell("MyArtsPhotoTableViewCell"), videoView(std::make_shared<kit::View>()),
      promptPhoto(std::make_shared<kit::ImageView>()),
      blurView(std::make_shared<kit::BlurView>(kit::BlurStyle::dark)),
      promptTitle(std::make_shared<kit::Label>()), optionsButton(std::make_shared<kit::Button>()) {
    addChild("videoView", videoView);
    addChild("promptPhoto", promptPhoto);
    addChild("blurView", blurView);
    addChild("promptTitle", promptTitle);
    addChild("optionsButton", optionsButton);
}

void MyArtsPhotoTableViewCell::awakeFromNib() {
    optionsButton->setImageName("options_icon");
    optionsButton->setCornerRadius(18);
    optionsButton->setBackgroundColor(kit::Color{0, 0, 0, 0.4});
    videoView->setClipsToBounds(true);
    videoView->setCornerRadius(20);
    // The tag makes this step run once per band: a second call finds blurTag already set and
    // leaves style and alpha alone.
    if (blurView->tag() != blurTag) {
        blurView->setTag(blurTag);
        blurView->setStyle(kit::BlurStyle::dark);
        blurView->setAlpha(0.5);
    }
    // Only the lower corners are rounded, with the same radius of 20 as the frame, so the band
    // follows the frame's bottom edge.
    roundCorners(*blurView, kit::BottomLeft | kit::BottomRight, 20);
    promptPhoto->setContentMode(kit::ContentMode::scaleAspectFill);
}

void MyArtsPhotoTableViewCell::prepareForReuse() {
    // The screen's didSelectItem opens whatever photoPack holds, so a recycled row must not keep
    // the old record.
    photoPack.reset();
    promptPhoto->clearImage();
    promptTitle->setText("");
}

std::optional<fs::path> MyArtsPhotoTableViewCell::storedPicture(const std::string& photoId) {
    // The id becomes a folder name below, so it is checked before it is joined to the documents
    // path.
    if (!FileManagerHelper::isSafeIdentifier(photoId)) return std::nullopt;
    const fs::path folder = FileManagerHelper::documentsFolder() / photoId;
    std::error_code error;
    // With the error_code overloads a missing or unreadable folder ends the loop instead of
    // throwing; the reason is logged and the result is nullopt, which configure shows as a cleared
    // image.
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        if (it->path().filename() == kPictureFile) return it->path();
    if (error) kit::log(error.message());
    return std::nullopt;
}

void MyArtsPhotoTableViewCell::configure(const MyPhotoPrompt& photo,
                                         std::weak_ptr<MyArtsPhotoTableViewCellDelegate> owner) {
    photoPack = photo;
    delegate = owner;
    promptTitle->setText(photo.promptText);

    // Each entry carries the record this row shows, whatever the list holds by the time it is chosen.
    auto weak = delegate;
    kit::Menu menu;
    menu.actions = {
        {kit::localized("Save Photo"), "myArts_save_icon", false,
         [weak, photo] {
             if (auto owner = weak.lock()) owner->savePhotoTapped(photo);
         }},
        {kit::localized("Copy Promt"), "myArts_copy_icon", false,
         [weak, prompt = photo.promptText] {
             if (auto owner = weak.lock()) owner->copyPromptTapped(prompt);
         }},
        {kit::localized("Share"), "myArts_share_icon", false,
         [weak, photo] {
             if (auto owner = weak.lock()) owner->sharePhotoTapped(photo);
         }},
        {kit::localized("Delete"), "myArts_delete_icon", true,
         [weak, photo] {
             if (auto owner = weak.lock()) owner->deletePhotoTapped(photo);
         }},
    };
    optionsButton->setMenu(std::move(menu), true);

    // A file the shell draws at the row's size; the full picture is never decoded here.
    if (auto file = storedPicture(photo.photoId))
        promptPhoto->setImageFile(file->string());
    else
        promptPhoto->clearImage();
}

} // namespace lumo
