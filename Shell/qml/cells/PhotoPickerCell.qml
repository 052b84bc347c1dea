import QtQuick
import LumoShell

// One library picture in the picker; a chosen one is framed and shows its place among the chosen.
KCell {
    id: tile
    KImage {
        outlet: "image"
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 3
        border.color: Theme.action
        visible: order.text.length > 0
    }
    Rectangle {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        width: 24
        height: 24
        radius: 12
        color: order.text.length > 0 ? Theme.action : Theme.badgeBackground
        border.width: 1.5
        border.color: Theme.foreground
        KLabel {
            id: order
            outlet: "orderLabel"
            anchors.centerIn: parent
            defaultPixelSize: 13
            defaultWeight: Font.Bold
        }
    }
}
