import QtQuick
import LumoShell

// One guidance row: icon and title, the description, then a strip of example pictures
// (cells/TypeCollectionViewCell.qml) that drifts by itself. The screen sets the two top distances.
KCell {
    id: row

    KConstraint { id: imageTop; outlet: "imageTopConstrait" }
    KConstraint { id: stripTop; outlet: "collectionViewTopConstrait" }

    KImage {
        id: icon
        outlet: "goodIcon"
        x: 20
        y: imageTop.constant
        width: 24
        height: 24
        defaultFillMode: Image.PreserveAspectFit
    }
    KLabel {
        outlet: "goodLabel"
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.verticalCenter: icon.verticalCenter
        defaultPixelSize: 20
        defaultWeight: Font.Bold
    }
    KLabel {
        id: desc
        outlet: "descLabel"
        anchors.top: icon.bottom
        anchors.topMargin: 6
        x: 20
        width: parent.width - 40
        defaultColor: Theme.secondaryText
        defaultPixelSize: 13
        wrapMode: Text.Wrap
        maximumLineCount: 2
    }
    KList {
        outlet: "typeCollectionView"
        anchors.top: desc.bottom
        anchors.topMargin: stripTop.constant
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
    }
}
