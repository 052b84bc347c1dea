import QtQuick
import LumoShell

// The wait: the looping animation, "Generating", what to expect, the queue position (pictures)
// or "Notify Me" with the close button (videos).
ScreenLayout {
    id: screen

    KConstraint { id: top; outlet: "videoViewTopConstrait" }

    KButton {
        outlet: "closeButton"
        width: 40
        height: 40
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 50
    }

    KView {
        id: animation
        outlet: "videoView"
        x: 24
        y: 44 + top.constant
        width: parent.width - 48
        height: width
        KVideo { outlet: "videoView/videoPlayerLayer"; optional: true; anchors.fill: parent }
    }

    Column {
        anchors.top: animation.bottom
        anchors.topMargin: 28
        x: 24
        width: parent.width - 48
        spacing: 12
        KLabel {
            outlet: "titleLabel"
            width: parent.width
            defaultAlignment: Text.AlignHCenter
            defaultPixelSize: 28
            defaultWeight: Font.Bold
        }
        KLabel {
            outlet: "desclabel"
            width: parent.width
            defaultAlignment: Text.AlignHCenter
            defaultColor: Theme.secondaryText
            defaultPixelSize: 16
            wrapMode: Text.WordWrap
        }
        KLabel {
            outlet: "queLabel"
            width: parent.width
            defaultAlignment: Text.AlignHCenter
            defaultColor: Theme.accentText
            defaultPixelSize: 18
            defaultWeight: Font.DemiBold
        }
    }

    KButton {
        outlet: "actionButton"
        x: 24
        width: parent.width - 48
        height: 56
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
    }
}
