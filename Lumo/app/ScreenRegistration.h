#pragma once

namespace lumo {

// Registers every screen this build has with kit::ScreenRegistry::shared(): the launch screen and
// the tab bar in the "Main" layout, onboarding and the headshot home (also as the "Realistic AI"
// tab in "Main"). Safe to call more than once.
void registerScreens();

} // namespace lumo
