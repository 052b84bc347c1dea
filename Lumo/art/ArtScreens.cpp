#include "Lumo/art/ArtScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/art/DetailViewController.h"
#include "Lumo/art/PhotoViewController.h"
#include "Lumo/art/ResolutionSheetViewController.h"
#include "Lumo/art/TrySheetViewController.h"
#include "Lumo/art/UpscaleGeneratingViewController.h"

namespace lumo {

void registerArtScreens() {
    auto& registry = kit::ScreenRegistry::shared();
    registry.registerScreen<PhotoViewController>();
    registry.registerScreen<DetailViewController>();
    registry.registerScreen<ResolutionSheetViewController>();
    registry.registerScreen<UpscaleGeneratingViewController>();
    registry.registerScreen<TrySheetViewController>();
}

} // namespace lumo
