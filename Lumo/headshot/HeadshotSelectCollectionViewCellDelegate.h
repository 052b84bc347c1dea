#pragma once

namespace lumo {

// What a slot of the selfie grid tells its screen.
class HeadshotSelectCollectionViewCellDelegate {
  public:
    virtual ~HeadshotSelectCollectionViewCellDelegate() = default;
    // The slot's remove button was tapped.
    virtual void removePhoto(int index) = 0;
    // The empty slot's add button was tapped.
    virtual void addPhotos(int index) = 0;
};

} // namespace lumo
