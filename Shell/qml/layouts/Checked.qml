import QtQuick
import LumoShell

// After the last card: the first photo in a circle, the title, the description, Generate, and the
// bordered "different style" band; settings at the top.
ScreenLayout {
    id: screen

    KButton {
        id: settings
        outlet: "settingsButton"
        width: 44
        height: 44
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.top: parent.top
        anchors.topMargin: 50
    }
    KImage {
        id: picture
        outlet: "topImage"
        width: 180
        height: 180
        // Round at whatever size the layout gives it (the kit's radius follows once it knows the size).
        radius: height / 2
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: settings.bottom
        anchors.topMargin: 60
    }
    KLabel {
        id: title
        outlet: "titleLabel"
        anchors.top: picture.bottom
        anchors.topMargin: 32
        width: parent.width - 40
        anchors.horizontalCenter: parent.horizontalCenter
        defaultAlignment: Text.AlignHCenter
        defaultPixelSize: 28
        defaultWeight: Font.Bold
        wrapMode: Text.Wrap
    }
    KLabel {
        outlet: "descLabel"
        anchors.top: title.bottom
        anchors.topMargin: 12
        width: parent.width - 40
        anchors.horizontalCenter: parent.horizontalCenter
        defaultAlignment: Text.AlignHCenter
        defaultColor: Theme.secondaryText
        defaultPixelSize: 15
        wrapMode: Text.Wrap
    }
    KButton {
        id: generate
        outlet: "generateButton"
        width: parent.width - 40
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: other.top
        anchors.bottomMargin: 16
    }
    KView {
        id: other
        outlet: "tryView"
        width: parent.width - 40
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        Rectangle {
            anchors.fill: parent
            z: -1
            radius: 16
            color: "transparent"
        }
        KLabel {
            outlet: "styleLabel"
            anchors.centerIn: parent
            defaultPixelSize: 17
            defaultWeight: Font.DemiBold
        }
    }
}
