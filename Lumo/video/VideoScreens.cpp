/*
 * Makes the video tab's screen available by registering its controller with the shared registry.
 */
#include "Lumo/video/VideoScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/video/VideoViewController.h"

namespace lumo {

void registerVideoScreens() {
    kit::ScreenRegistry::shared().registerScreen<VideoViewController>();
}

} // namespace lumo
