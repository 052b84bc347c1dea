import QtQuick
import LumoShell

// One settings row on a rounded card: the row's icon, its title and the chevron.
KCell {
    id: row

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        radius: 12
        color: Theme.rowBackground
    }
    KImage {
        id: icon
        outlet: "settingsImage"
        width: 24
        height: 24
        anchors.left: card.left
        anchors.leftMargin: 16
        anchors.verticalCenter: card.verticalCenter
        defaultFillMode: Image.PreserveAspectFit
    }
    KLabel {
        outlet: "title"
        anchors.left: icon.right
        anchors.leftMargin: 14
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: card.verticalCenter
        defaultPixelSize: 17
        defaultWeight: Font.Medium
    }
    KImage {
        id: chevron
        outlet: "rightIcon"
        width: 20
        height: 20
        anchors.right: card.right
        anchors.rightMargin: 14
        anchors.verticalCenter: card.verticalCenter
        defaultFillMode: Image.PreserveAspectFit
        opacity: 0.5
    }
}
