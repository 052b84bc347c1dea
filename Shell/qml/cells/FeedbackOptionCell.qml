import QtQuick
import LumoShell

// One subject: its card with the selection mark and the title.
KCell {
    KView {
        id: container
        outlet: "containerView"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 4
        anchors.bottomMargin: 4
    }
    KImage {
        id: mark
        outlet: "imgSelection"
        width: 24
        height: 24
        anchors.left: container.left
        anchors.leftMargin: 12
        anchors.verticalCenter: container.verticalCenter
        defaultFillMode: Image.PreserveAspectFit
    }
    KLabel {
        outlet: "lblTitle"
        anchors.left: mark.right
        anchors.leftMargin: 12
        anchors.right: container.right
        anchors.rightMargin: 12
        anchors.verticalCenter: container.verticalCenter
        defaultPixelSize: 16
    }
}
