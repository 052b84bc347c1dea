#pragma once

namespace lumo {

// Registers this folder's screens with kit::ScreenRegistry::shared(). Safe to call more than once.
void registerMyArtsScreens();

} // namespace lumo
