import QtQuick
import LumoShell

// The launch screen: the application's picture, fading in as the screen's `appImage` does.
ScreenLayout {
    KImage {
        outlet: "appImage"
        anchors.fill: parent
        LaunchPicture { anchors.fill: parent }
    }
}
