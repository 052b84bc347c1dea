/*
 * Builds alerts and presents them, either with typed buttons that report to one shared handler or
 * as a plain "OK" box on a given screen.
 */
#include "Lumo/support/AlertHelper.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/UI/Window.h"

namespace lumo {

void AlertHelper::showAlert(const std::shared_ptr<kit::ViewController>& presenter, const std::string& title,
                            const std::string& message, kit::AlertStyle style,
                            const std::vector<AlertButtonType>& buttons,
                            std::function<void(AlertButtonType)> handler) {
    auto alert = std::make_shared<kit::AlertController>(title, message, style);
    for (auto type : buttons) {
        // Each action holds its own copy of the handler and its type, so one handler can tell the
        // buttons apart; an empty handler is allowed.
        alert->addAction({std::string(rawValue(type)), kit::AlertActionStyle::defaultStyle,
                          [handler, type](const kit::AlertAction&) {
                              if (handler) handler(type);
                          }});
    }
    std::shared_ptr<kit::ViewController> target;
    if (presenter && presenter->isViewInWindow()) {
        target = presenter;
    } else if (auto window = kit::Window::key()) {
        target = window->rootViewController();
    }
    if (!target) return;
    // The closure owns both screen and alert, keeping them alive until the main queue gets to it.
    kit::MainQueue::main().async([target, alert] { target->present(alert, true); });
}

void showSimpleAlert(kit::ViewController& screen, const std::string& title, const std::string& message) {
    auto alert = std::make_shared<kit::AlertController>(title, message, kit::AlertStyle::alert);
    // The alert owns this action, so a strong pointer in its closure would keep the alert alive
    // forever.
    std::weak_ptr<kit::AlertController> weak = alert;
    alert->addAction({"OK", kit::AlertActionStyle::cancel, [weak](const kit::AlertAction&) {
                          if (auto shown = weak.lock()) shown->dismiss(true);
                      }});
    screen.present(alert, true);
}

} // namespace lumo
