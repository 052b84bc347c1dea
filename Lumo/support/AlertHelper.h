#pragma once

#include "Kit/UI/AlertController.h"
#include "Lumo/support/AlertButtonType.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumo {

// The one way the app shows alerts with typed buttons.
class AlertHelper {
  public:
    // Buttons appear in the order given, all in the default style. The alert is presented on the
    // main queue by `presenter` when it is on screen, else by the key window's root screen; with
    // neither it is dropped.
    static void showAlert(const std::shared_ptr<kit::ViewController>& presenter, const std::string& title,
                          const std::string& message, kit::AlertStyle style,
                          const std::vector<AlertButtonType>& buttons,
                          std::function<void(AlertButtonType)> handler);
};

// A one-button "OK" alert presented at once by `screen`.
void showSimpleAlert(kit::ViewController& screen, const std::string& title, const std::string& message);

} // namespace lumo
