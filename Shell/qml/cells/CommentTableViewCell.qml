import QtQuick
import LumoShell

// The comment: a text area on a dark rounded field.
KCell {
    KView {
        id: container
        outlet: "containerView"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Theme.commentBackground
            z: -1
        }
    }
    KTextView {
        outlet: "commentTextView"
        anchors.fill: container
        defaultInset: 12
        defaultPixelSize: 16
    }
}
