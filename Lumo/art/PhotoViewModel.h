#pragma once

#include "Lumo/art/PhotoModel.h"
#include "Lumo/art/PhotoViewModelDelegate.h"

#include <memory>
#include <vector>

namespace lumo {

// The art tab's sections: the diffusion row, the prompt card and the discover examples.
class PhotoViewModel {
  public:
    PhotoViewModel();

    std::vector<PhotoModel> photoSectionArray;
    std::weak_ptr<PhotoViewModelDelegate> delegate;

    // "Generate" on the prompt card.
    void startGeneration();
};

} // namespace lumo
