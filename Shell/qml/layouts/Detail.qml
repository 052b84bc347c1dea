import QtQuick
import LumoShell

// A discover example up close: the picture (or its looping video) with the close button, the
// prompt with copy, and "Generate".
ScreenLayout {
    id: screen

    Item {
        id: media
        x: 16
        y: 56
        width: parent.width - 32
        height: width * 1.25
        KImage { outlet: "exampleImage"; anchors.fill: parent; defaultFillMode: Image.PreserveAspectCrop }
        KView {
            outlet: "videoView"
            anchors.fill: parent
            KVideo { outlet: "videoView/videoPlayerLayer"; optional: true; anchors.fill: parent }
        }
        // A dim disc keeps the white cross readable over a bright picture.
        Rectangle {
            anchors.fill: close
            radius: width / 2
            color: Theme.lightScrim
            visible: close.visible
        }
        KButton {
            id: close
            outlet: "closeButton"
            width: 40
            height: 40
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 12
        }
    }

    KView {
        outlet: "containerView"
        x: 16
        width: parent.width - 32
        anchors.top: media.bottom
        anchors.topMargin: 16
        height: 112
        Rectangle { anchors.fill: parent; radius: 16; color: Theme.cardBackground; z: -1 }
        KTextView {
            outlet: "textView"
            anchors.fill: parent
            anchors.rightMargin: 48
            anchors.margins: 8
            defaultPixelSize: 15
        }
        KButton {
            outlet: "copyButton"
            width: 36
            height: 36
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
        }
    }

    KButton {
        outlet: "generateButton"
        x: 24
        width: parent.width - 48
        height: 56
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
    }
}
