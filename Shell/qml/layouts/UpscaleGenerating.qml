import QtQuick
import LumoShell

// The upscale wait: the looping animation, "Upscale" and what to expect.
ScreenLayout {
    id: screen

    KView {
        id: animation
        outlet: "videoView"
        x: 24
        y: 102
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
            outlet: "descLabel"
            width: parent.width
            defaultAlignment: Text.AlignHCenter
            defaultColor: Theme.secondaryText
            defaultPixelSize: 16
            wrapMode: Text.WordWrap
        }
    }
}
