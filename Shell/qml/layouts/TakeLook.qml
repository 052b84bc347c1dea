import QtQuick
import LumoShell

// The small "photos are ready" sheet: its picture, the title, the line beneath and "Take a Look".
ScreenLayout {
    id: screen

    KView {
        id: cover
        outlet: "coverView"
        width: parent.width - 40
        height: 170
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 28
        KImage {
            outlet: "topImage"
            anchors.fill: parent
            defaultFillMode: Image.PreserveAspectFit
        }
    }
    KLabel {
        id: title
        outlet: "titleLabel"
        anchors.top: cover.bottom
        anchors.topMargin: 18
        anchors.horizontalCenter: parent.horizontalCenter
        defaultPixelSize: 24
        defaultWeight: Font.Bold
    }
    KLabel {
        outlet: "descLabel"
        anchors.top: title.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        defaultColor: Theme.secondaryText
        defaultPixelSize: 15
    }
    KButton {
        outlet: "takeLookButton"
        width: parent.width - 40
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
    }
}
