#pragma once

#include "Kit/Services/Services.h"

namespace shell {

// The phone services on the desktop: Qt's network information, clipboard and URL opening;
// stand-ins that log for what a desktop does not have.
kit::Services makeDesktopServices();

// Installs the picture, download, face and photo-library implementations of Platform/.
void installPlatformPorts();

} // namespace shell
