#pragma once

namespace lumo {

// Registers every screen this build has with kit::ScreenRegistry::shared(), feature by feature.
// Safe to call more than once.
void registerScreens();

} // namespace lumo
