import QtQuick
import LumoShell

// One creation: the picture (or the looping video) with close, HD and recreate over it; the
// rating row; the prompt with copy; save and share (or delete).
ScreenLayout {
    id: screen

    KConstraint { id: promptTop; outlet: "textContainerViewTopConstrait" }

    KView {
        id: media
        outlet: "containerView"
        x: 16
        y: 52
        width: parent.width - 32
        // The picture's own proportions once it is here (so HD and recreate sit on its corner),
        // else a portrait frame.
        readonly property real aspect: picture.p.bitmapWidth > 0 ? picture.p.bitmapHeight / picture.p.bitmapWidth
                                                                 : 4 / 3
        height: Math.min(width * aspect, screen.height - 380)
        KImage { id: picture; outlet: "resultImage"; anchors.fill: parent; defaultFillMode: Image.PreserveAspectFit }
        KVideo { outlet: "containerView/playerLayer"; optional: true; anchors.fill: parent }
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
        Column {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            spacing: 12
            KButton {
                outlet: "hdButton"
                width: 48
                height: 48
                defaultPixelSize: 15
                KBlur { outlet: "hdButton/blurView"; optional: true; anchors.fill: parent; z: -1 }
            }
            KButton {
                outlet: "recreateButton"
                width: 48
                height: 48
                KBlur { outlet: "recreateButton/blurView"; optional: true; anchors.fill: parent; z: -1 }
            }
        }
    }

    KView {
        outlet: "likeView"
        x: 16
        width: parent.width - 32
        anchors.top: media.bottom
        anchors.topMargin: 12
        height: 52
        Row {
            anchors.centerIn: parent
            spacing: 40
            KButton { outlet: "likeButton"; width: 44; height: 44 }
            KButton { outlet: "dislikeButton"; width: 44; height: 44 }
        }
    }

    Item {
        id: promptArea
        x: 16
        width: parent.width - 32
        anchors.top: media.bottom
        anchors.topMargin: promptTop.constant
        // As tall as the prompt needs, down to the buttons; a longer one scrolls inside.
        height: Math.max(72, Math.min(promptText.editor.contentHeight + 2 * promptText.inset + 16,
                                      actions.y - 12 - y))
        Rectangle { anchors.fill: parent; radius: 16; color: Theme.cardBackground }
        KTextView {
            id: promptText
            outlet: "userPrompt"
            anchors.fill: parent
            anchors.margins: 8
            anchors.rightMargin: 48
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

    Row {
        id: actions
        x: 16
        width: parent.width - 32
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 36
        spacing: 12
        KButton { outlet: "downloadButton"; width: parent.width - 68; height: 56 }
        KButton { outlet: "shareButton"; width: 56; height: 56 }
    }
}
