import QtQuick
import LumoShell

ScreenLayout {
    KLabel { outlet: "countLabel"; anchors.horizontalCenter: parent.horizontalCenter; y: 60; defaultPixelSize: 22 }
    KCardStack {
        outlet: "cards"
        x: 24; y: 120; width: parent.width - 48; height: 520
        card: Component {
            KCell {
                KImage { outlet: "image"; anchors.fill: parent; radius: 16 }
                KLabel { outlet: "caption"; anchors.bottom: parent.bottom; anchors.bottomMargin: 16; anchors.horizontalCenter: parent.horizontalCenter
                         defaultPixelSize: 20; defaultWeight: Font.Bold }
            }
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom; anchors.bottomMargin: 60
        spacing: 24
        KButton { outlet: "deleteButton"; width: 140; height: 52 }
        KButton { outlet: "saveButton"; width: 140; height: 52 }
    }
}
