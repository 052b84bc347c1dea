import QtQuick
import LumoShell

// The picked model image large, what it is used for, and "Use this Model Image"; Close at the top.
ScreenLayout {
    id: screen

    KImage {
        id: picture
        outlet: "selectedModelImage"
        width: parent.width
        height: parent.height * 0.58
        anchors.top: parent.top
    }
    KButton {
        outlet: "closeButton"
        width: 40
        height: 40
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        Rectangle {
            anchors.fill: parent
            z: -1
            radius: width / 2
            color: Theme.scrim
        }
    }
    KLabel {
        outlet: "titleLabel"
        anchors.top: picture.bottom
        anchors.topMargin: 24
        width: parent.width - 24
        anchors.horizontalCenter: parent.horizontalCenter
        defaultAlignment: Text.AlignHCenter
        defaultPixelSize: 15
        defaultWeight: Font.DemiBold
        wrapMode: Text.Wrap
    }
    KButton {
        outlet: "useModelButton"
        width: parent.width - 40
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
    }
}
