import QtQuick
import LumoShell

// One example: the picture, and at its foot a blurred band with the prompt and the detail sign.
KCell {
    id: row
    Item {
        id: card
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        KImage { id: picture; outlet: "discoverImage"; anchors.fill: parent; defaultFillMode: Image.PreserveAspectCrop }
        KView {
            outlet: "blurEffectView"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 96
            KBlur { outlet: "blurEffectView/blurView"; optional: true; anchors.fill: parent; behind: picture }
        }
        KLabel {
            outlet: "discoverLabel"
            anchors.left: parent.left
            anchors.right: detail.left
            anchors.bottom: parent.bottom
            anchors.margins: 16
            height: 64
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 3
            elide: Text.ElideRight
            defaultPixelSize: 15
        }
        KButton {
            id: detail
            outlet: "detailButton"
            width: 36
            height: 36
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 30
        }
    }
}
