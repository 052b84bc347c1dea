#pragma once

#include "Kit/Services/Services.h"
#include "Shell/BackendReachability.h"

#include <memory>

namespace shell {

// The phone services on the desktop: whether `backend` answers (none: the embedded server), the
// clipboard, the default programs for web pages, mail and files (Desktop*), freedesktop
// notifications, QtMultimedia playback; stand-ins that log for what a desktop does not have (review
// prompt, tracking).
kit::Services makeDesktopServices(std::shared_ptr<BackendReachability> backend = nullptr);

// Installs the picture, download, face and photo-library implementations of Platform/.
void installPlatformPorts();

// QtMultimedia's FFmpeg backend, unless QT_MEDIA_BACKEND names another: Debian's Qt 6.4 defaults to
// GStreamer, whose plugins the app does not install. Call before the application object exists.
void chooseMediaBackend();

} // namespace shell
