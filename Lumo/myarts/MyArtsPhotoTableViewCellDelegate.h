#pragma once

#include "Lumo/art/MyPhotoPrompt.h"

#include <string>

namespace lumo {

// What a picture row's options menu asks of My Arts. Each call carries the record the row shows.
class MyArtsPhotoTableViewCellDelegate {
  public:
    virtual ~MyArtsPhotoTableViewCellDelegate() = default;
    virtual void savePhotoTapped(const MyPhotoPrompt& photo) = 0;
    virtual void copyPromptTapped(const std::string& prompt) = 0;
    virtual void sharePhotoTapped(const MyPhotoPrompt& photo) = 0;
    virtual void deletePhotoTapped(const MyPhotoPrompt& photo) = 0;
};

} // namespace lumo
