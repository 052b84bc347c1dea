#pragma once

namespace shell {

// After a touch has reached the kit: bring QML up to date right after the current event, rather
// than at the next look, so that what the touch changed is in the very next frame.
void requestSync();

} // namespace shell
