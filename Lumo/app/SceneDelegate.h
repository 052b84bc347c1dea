#pragma once

#include "Kit/UI/Window.h"

#include <memory>

namespace lumo {

// Holds the first window; the scene callbacks have nothing to do in this app.
class SceneDelegate {
  public:
    std::shared_ptr<kit::Window> window;

    void sceneWillConnectToSession() {}
    void sceneDidDisconnect() {}
    void sceneDidBecomeActive() {}
    void sceneWillResignActive() {}
    void sceneWillEnterForeground() {}
    void sceneDidEnterBackground() {}
};

} // namespace lumo
