import QtQuick
import LumoShell

// The AI Video tab: settings in the corner, then the list (the prompt card, then the examples
// under their "Discover" header).
ScreenLayout {
    id: screen

    KButton {
        id: settings
        outlet: "settingsButton"
        width: 40; height: 40
        anchors.right: parent.right; anchors.rightMargin: 16
        anchors.top: parent.top; anchors.topMargin: 52
        imageSize: 24
    }

    KList {
        outlet: "videoTableView"
        anchors.top: settings.bottom; anchors.topMargin: 8
        anchors.left: parent.left; anchors.right: parent.right
        anchors.bottom: parent.bottom
        // The "Discover" bar: its colour and text come from the screen's header view.
        header: Component {
            KCell {
                KLabel {
                    outlet: "titleLabel"
                    x: 24
                    width: parent.width - 24; height: 30
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
