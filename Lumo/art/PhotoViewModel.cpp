/*
 * Fills the art tab's section table and passes a generate request on to the screen.
 */
#include "Lumo/art/PhotoViewModel.h"

#include "Lumo/art/ContentCatalogue.h"

namespace lumo {

PhotoViewModel::PhotoViewModel() {
    const auto& discover = catalogue::photoDiscoverList();
    // The order counts: the controller looks for the prompt card in section 1.
    photoSectionArray = {
        {PhotoCellType::diffusion, 1, std::nullopt, 50},
        {PhotoCellType::prompt, 1, std::nullopt, 460},
        {PhotoCellType::discover, static_cast<int>(discover.size()), discover, 418},
    };
}

void PhotoViewModel::startGeneration() {
    if (auto screen = delegate.lock()) screen->openGeneratingScreen();
}

} // namespace lumo
