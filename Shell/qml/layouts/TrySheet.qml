import QtQuick
import LumoShell

// "Try Again": the current picture or video, the encouragement, "Generate Again".
ScreenLayout {
    id: screen

    Item {
        id: media
        width: 200
        height: 200
        y: 28
        anchors.horizontalCenter: parent.horizontalCenter
        KImage { outlet: "resultImage"; anchors.fill: parent; defaultFillMode: Image.PreserveAspectCrop }
        KView {
            outlet: "videoView"
            anchors.fill: parent
            KVideo { outlet: "videoView/playerLayer"; optional: true; anchors.fill: parent }
        }
    }

    Column {
        anchors.top: media.bottom
        anchors.topMargin: 20
        x: 24
        width: parent.width - 48
        spacing: 10
        KLabel {
            outlet: "titleLabel"
            width: parent.width
            defaultAlignment: Text.AlignHCenter
            defaultPixelSize: 22
            defaultWeight: Font.Bold
        }
        KLabel {
            outlet: "subTitle"
            width: parent.width
            defaultAlignment: Text.AlignHCenter
            defaultColor: Theme.secondaryText
            defaultPixelSize: 15
            wrapMode: Text.WordWrap
        }
    }

    KButton {
        outlet: "generateAgainButton"
        x: 24
        width: parent.width - 48
        height: 56
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
    }
}
