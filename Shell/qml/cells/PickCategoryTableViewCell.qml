import QtQuick
import LumoShell

// One category: its name over a sideways strip of its model images
// (cells/PickCategoryCollectionViewCell.qml).
KCell {
    KLabel {
        id: name
        outlet: "categoryLabel"
        x: 20
        y: 8
        defaultPixelSize: 18
        defaultWeight: Font.Bold
    }
    KList {
        outlet: "categoryCollectionView"
        anchors.top: name.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
    }
}
