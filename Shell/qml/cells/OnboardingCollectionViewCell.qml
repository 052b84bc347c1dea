import QtQuick
import LumoShell

// One onboarding page: its picture (or video) over the top two thirds, fading into its title and
// description.
KCell {
    id: page

    KImage {
        id: picture
        outlet: "image"
        width: parent.width
        height: parent.height * 0.72
    }
    KVideo {
        outlet: "videoPlayerLayer"
        optional: true
        anchors.fill: picture
    }
    Rectangle {
        anchors.bottom: picture.bottom
        width: parent.width
        height: 160
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Theme.background }
        }
    }
    Column {
        anchors.top: picture.bottom
        anchors.topMargin: 4
        width: parent.width - 48
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12
        KLabel {
            outlet: "titleLabel"
            width: parent.width
            defaultAlignment: Text.AlignHCenter
            defaultPixelSize: 28
            defaultWeight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 3
        }
        KLabel {
            outlet: "descLabel"
            width: parent.width
            defaultAlignment: Text.AlignHCenter
            defaultColor: Theme.mutedText
            defaultPixelSize: 16
            wrapMode: Text.Wrap
            maximumLineCount: 4
        }
    }
}
