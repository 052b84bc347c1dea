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

// Qt Quick's render loop on the application's own thread, unless QSG_RENDER_LOOP names another.
// With a render thread, Qt 6.4 lays text out there with FreeType faces that the application's
// clean-up frees a second time: under X about every second quit ended in a crash in FT_Done_Face or
// a damaged heap. One phone-sized window renders in well under a frame on the main thread. Call
// before the application object exists.
void chooseRenderLoop();

} // namespace shell
