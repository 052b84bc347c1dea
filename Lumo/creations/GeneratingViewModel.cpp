#include "Lumo/creations/GeneratingViewModel.h"

namespace lumo {

void GeneratingViewModel::generateVideo() {}

void GeneratingViewModel::handleNotificationSettings(kit::NotificationAuthorizationStatus /*status*/) {}

} // namespace lumo
