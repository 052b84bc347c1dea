#pragma once

namespace morrow {

// Registers the module's screen (the feedback form) with kit::ScreenRegistry::shared(). Safe to
// call more than once.
void registerMorrowFeedbackScreens();

} // namespace morrow
