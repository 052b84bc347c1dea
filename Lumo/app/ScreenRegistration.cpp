/*
 * Calls each feature's registration function in turn, so that screens can later be created by name
 * from the shared registry; the launch routes depend on this having run first.
 */
#include "Lumo/app/ScreenRegistration.h"

#include "Lumo/app/AppScreens.h"
#include "Lumo/art/ArtScreens.h"
#include "Lumo/creations/CreationScreens.h"
#include "Lumo/headshot/HeadshotScreens.h"
#include "Lumo/myarts/MyArtsScreens.h"
#include "Lumo/support/SupportScreens.h"
#include "Lumo/video/VideoScreens.h"

namespace lumo {

void registerScreens() {
    registerAppScreens();
    registerHeadshotScreens();
    registerArtScreens();
    registerCreationScreens();
    registerVideoScreens();
    registerMyArtsScreens();
    registerSupportScreens();
}

} // namespace lumo
