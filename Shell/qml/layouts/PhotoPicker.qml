import QtQuick
import LumoShell

// The in-app photo picker: Cancel, the title and Add across the top, how many are chosen, and the
// library's pictures in a grid (cells/PhotoPickerCell.qml), each showing its place among the chosen.
ScreenLayout {
    id: screen

    Item {
        id: bar
        width: parent.width
        height: 56
        anchors.top: parent.top
        anchors.topMargin: 8
        KButton {
            outlet: "cancelButton"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 88
            height: 44
            defaultTitleColor: Theme.action
            defaultWeight: Font.Normal
        }
        KLabel {
            outlet: "titleLabel"
            anchors.centerIn: parent
            defaultPixelSize: 17
            defaultWeight: Font.DemiBold
        }
        KButton {
            outlet: "addButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 88
            height: 44
            defaultTitleColor: Theme.action
        }
    }
    KLabel {
        id: count
        outlet: "countLabel"
        anchors.top: bar.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        defaultColor: Theme.tertiaryText
        defaultPixelSize: 13
    }
    KList {
        outlet: "collectionView"
        anchors.top: count.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
