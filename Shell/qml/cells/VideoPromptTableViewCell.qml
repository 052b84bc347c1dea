import QtQuick
import LumoShell

// The video prompt card: the text field with its placeholder, dice and clear buttons under it,
// and "Generate".
KCell {
    id: card

    Rectangle {
        id: box
        anchors.left: parent.left; anchors.right: parent.right
        anchors.leftMargin: 16; anchors.rightMargin: 16
        anchors.top: parent.top; anchors.topMargin: 8
        height: 130
        radius: 16
        color: Theme.cardBackground

        KTextView {
            id: field
            outlet: "videoTextView"
            anchors.left: parent.left; anchors.right: parent.right
            anchors.top: parent.top; anchors.bottom: tools.top
            anchors.margins: 8
            defaultPixelSize: 16
        }
        KLabel {
            outlet: "placeHolder"
            anchors.left: field.left; anchors.right: field.right
            anchors.top: field.top
            anchors.margins: 8
            defaultColor: Theme.generate_none_enable_title
            defaultPixelSize: 16
            wrapMode: Text.Wrap
        }
        Row {
            id: tools
            anchors.right: parent.right; anchors.rightMargin: 8
            anchors.bottom: parent.bottom; anchors.bottomMargin: 8
            spacing: 8
            KButton { outlet: "randomButton"; width: 36; height: 36; imageSize: 24 }
            KButton { outlet: "closeButton"; width: 36; height: 36; imageSize: 24 }
        }
    }

    KButton {
        outlet: "generateButton"
        anchors.left: parent.left; anchors.right: parent.right
        anchors.leftMargin: 16; anchors.rightMargin: 16
        anchors.top: box.bottom; anchors.topMargin: 16
        height: 56
    }
}
