import QtQuick
import LumoShell

// The model-image catalogue: back, the title, the description, a row per category
// (cells/PickCategoryTableViewCell.qml) and Generate.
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
    KLabel {
        id: title
        outlet: "titleLabel"
        anchors.verticalCenter: back.verticalCenter
        anchors.horizontalCenter: parent.horizontalCenter
        defaultPixelSize: 22
        defaultWeight: Font.Bold
    }
    KLabel {
        id: desc
        outlet: "descLabel"
        anchors.top: back.bottom
        anchors.topMargin: 8
        width: parent.width - 40
        anchors.horizontalCenter: parent.horizontalCenter
        defaultAlignment: Text.AlignHCenter
        defaultColor: Theme.secondaryText
        defaultPixelSize: 13
        wrapMode: Text.Wrap
    }
    KList {
        outlet: "categoryTableView"
        anchors.top: desc.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: generate.top
        anchors.bottomMargin: 12
    }
    Rectangle {
        anchors.fill: generate
        radius: 16
        color: Theme.cardBackground
    }
    KButton {
        id: generate
        outlet: "generateButton"
        width: parent.width - 40
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 34
    }
}
