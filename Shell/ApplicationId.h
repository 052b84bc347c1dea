#pragma once

namespace shell {

// The desktop's name for Lumo: the desktop entry and AppStream files are installed under it, the
// window announces it, notifications name it and the single-instance socket starts with it. The
// build reads it from this line for the packaging, so it is written here only.
inline constexpr const char* applicationId = "app.lumo.Lumo";

} // namespace shell
