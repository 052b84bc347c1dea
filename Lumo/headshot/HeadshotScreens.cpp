/*
 * Registers the headshot flow's screens with the shared registry, from which other code creates
 * them by name. The photo selection screen, for one, asks it for the importing screen through
 * `Screens::importing`. Registration therefore has to run before the first of these screens is
 * requested.
 */
#include "Lumo/headshot/HeadshotScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/headshot/CheckedViewController.h"
#include "Lumo/headshot/CreatingViewController.h"
#include "Lumo/headshot/FeedbackViewController.h"
#include "Lumo/headshot/HeadshotSelectViewController.h"
#include "Lumo/headshot/HeadshotTypeViewController.h"
#include "Lumo/headshot/HeadshotViewController.h"
#include "Lumo/headshot/ImportingViewController.h"
#include "Lumo/headshot/PickCategoryViewController.h"
#include "Lumo/headshot/ResultCardsViewController.h"
#include "Lumo/headshot/SelectGenderViewController.h"
#include "Lumo/headshot/TakeLookViewController.h"
#include "Lumo/headshot/UseThisModelViewController.h"

namespace lumo {

// A new screen of this flow needs its own line here before the registry can create it.
void registerHeadshotScreens() {
    auto& registry = kit::ScreenRegistry::shared();
    // This form takes only the class, while the tab's entry below passes a name and a factory,
    // which lets one class serve two names with a separate object for each request.
    registry.registerScreen<HeadshotViewController>();
    // The same home is the "Realistic AI" tab's screen.
    registry.registerScreen(Screens::headshotTab, [] { return std::make_shared<HeadshotViewController>(); });
    registry.registerScreen<HeadshotTypeViewController>();
    registry.registerScreen<HeadshotSelectViewController>();
    registry.registerScreen<ImportingViewController>();
    registry.registerScreen<SelectGenderViewController>();
    registry.registerScreen<PickCategoryViewController>();
    registry.registerScreen<UseThisModelViewController>();
    registry.registerScreen<CreatingViewController>();
    registry.registerScreen<TakeLookViewController>();
    registry.registerScreen<ResultCardsViewController>();
    registry.registerScreen<CheckedViewController>();
    registry.registerScreen<FeedbackViewController>();
}

} // namespace lumo
