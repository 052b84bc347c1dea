import QtQuick
import LumoShell

// A picture of My Arts: the picture in a rounded frame, its prompt on a blurred band along the
// bottom, the options button in the corner.
KCell {
    id: row

    KView {
        id: frame
        outlet: "videoView"
        anchors.fill: parent
        anchors.leftMargin: 16; anchors.rightMargin: 16
        anchors.topMargin: 8; anchors.bottomMargin: 8

        KImage {
            id: picture
            outlet: "promptPhoto"
            anchors.fill: parent
            // The frame clips square; the picture takes the frame's rounding itself.
            radius: frame.p.cornerRadius || 0
        }
        KBlur {
            id: band
            outlet: "blurView"
            behind: picture
            anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
            height: 72
        }
        KLabel {
            outlet: "promptTitle"
            anchors.fill: band
            anchors.margins: 14
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            defaultPixelSize: 15
        }
        KButton {
            outlet: "optionsButton"
            width: 36; height: 36
            anchors.top: parent.top; anchors.topMargin: 12
            anchors.right: parent.right; anchors.rightMargin: 12
            imageSize: 20
        }
    }
}
