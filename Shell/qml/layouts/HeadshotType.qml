import QtQuick
import LumoShell

// What good and bad selfies look like: the back button, the title, two rows of drifting examples
// (cells/TypeTableViewCell.qml) and "Upload Your Selfies".
ScreenLayout {
    id: screen

    KConstraint { id: titleTop; outlet: "titleTopConstraint" }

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
        anchors.top: back.bottom
        anchors.topMargin: titleTop.constant
        width: parent.width - 40
        anchors.horizontalCenter: parent.horizontalCenter
        defaultAlignment: Text.AlignHCenter
        defaultPixelSize: 28
        defaultWeight: Font.Bold
        wrapMode: Text.Wrap
    }
    KList {
        outlet: "typeTableView"
        anchors.top: title.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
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
