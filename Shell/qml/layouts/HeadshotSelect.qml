import QtQuick
import LumoShell

// The selfie grid: back, the title with the count, the advice, the photos the last check refused
// with their reasons (cells/RefusedPhotoCollectionViewCell.qml, only after a refusal), fifteen
// slots (cells/HeadshotSelectCollectionViewCell.qml) and the upload button.
ScreenLayout {
    id: screen

    KButton {
        id: back
        outlet: "backButton"
        width: 44
        height: 44
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.top: parent.top
        anchors.topMargin: 50
    }
    Row {
        id: heading
        anchors.verticalCenter: back.verticalCenter
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        KLabel {
            outlet: "titleLabel"
            anchors.baseline: count.baseline
            defaultPixelSize: 22
            defaultWeight: Font.Bold
        }
        KLabel {
            id: count
            outlet: "photoCountLabel"
            defaultColor: Theme.secondaryText
            defaultPixelSize: 16
        }
    }
    KLabel {
        id: advice
        outlet: "resultLabel"
        anchors.top: back.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        defaultColor: Theme.secondaryText
        defaultPixelSize: 14
    }
    KLabel {
        id: refusedTitle
        outlet: "refusedLabel"
        anchors.top: advice.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.leftMargin: 16
        defaultColor: Theme.warningText
        defaultPixelSize: 14
    }
    KList {
        id: refused
        outlet: "refusedCollectionView"
        height: 120
        anchors.top: refusedTitle.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
    }
    KList {
        outlet: "selectCollectionView"
        anchors.top: refused.visible ? refused.bottom : advice.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: upload.top
        anchors.bottomMargin: 16
    }
    KButton {
        id: upload
        outlet: "uploadButton"
        width: parent.width - 40
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 34
    }
}
